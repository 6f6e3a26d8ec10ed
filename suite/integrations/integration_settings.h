// The workstation's integration settings (tovani_integrations.json): the
// payment gateways' keys, the SMS, e-mail and WhatsApp channels, the
// receipt printer, the GSM modem, team sync and desktop notices. Loading,
// the save rules of POST /api/tovani/integrations, and the masked view the
// app information document shows.
//
// None of these take the manager lock: the callers hold it around a load
// or a whole load-change-save.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

inline constexpr const char* kIntegrationsFile = "tovani_integrations.json";

// A fresh settings object with the defaults a new installation has.
TJson DefaultIntegrations();
// The settings file as it stands (keys it lacks stay missing: every reader
// has its own default), or DefaultIntegrations() when the file is missing,
// unparsable or not an object. Nothing is written.
TJson LoadIntegrations(const TAppPaths& paths);
// Writes the settings file whole. Raises on a write failure.
void SaveIntegrations(const TAppPaths& paths, const TJson& settings);

// A member of the right type, else `def`: a string, a boolean, an object
// (a copy; {} by default).
std::string SettingText(const TJson& settings, const char* key, std::string_view def = "");
bool SettingFlag(const TJson& settings, const char* key, bool def);
TJson SettingObject(const TJson& settings, const char* key);
// A string member of any object, trimmed; "" when missing or not a string.
std::string TrimmedText(const TJson& obj, const char* key);

// Applies one save request to `settings`: each known key present in the
// request is stored by its rule, then the clear flags run (they win over
// a secret sent with them). A provider configuration member holding a
// credential that comes back as its own masked text keeps the stored value.
void ApplyIntegrationSettings(TJson& settings, const TJson& request);

// The settings as the app information document shows them: secrets only
// as "configured" flags and masks, the sync password only as a flag, and
// every credential inside the provider configurations masked.
TJson IntegrationsView(const TJson& settings);

// True for a provider configuration member that holds a credential
// (apiKey, apiSecret, authToken, accessToken, secret, password, token, in
// any letter case, or any name containing secret, password or token).
bool IsCredentialName(std::string_view name);

}  // namespace tovani
