/*
 * Turns save requests into stored integration settings, and stored settings into the view the
 * screen shows. ApplyIntegrationSettings walks the kSaveKeys table, applying each present key's
 * rule to the loaded settings, then the clear flags and the gateway-change rule. Provider
 * configuration objects go through MergeMaskedCredentials, so a mask sent back keeps the stored
 * credential. IntegrationsView and MaskedConfig give configured flags and masks in place of
 * secrets. These functions take no lock; the manager's routes hold it around load, apply and save.
 */
#include "suite/integrations/integration_settings.h"

#include "base/text.h"
#include "suite/data_files.h"
#include "suite/service_urls.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

// How a save request's value becomes the stored value.
enum class TSaveRule {
  kTrim,      // trimmed, may become empty
  kSecret,    // trimmed; an empty value keeps the stored secret
  kUpper,     // trimmed and upper-cased
  kLower,     // trimmed and lower-cased
  kEndpoint,  // trimmed; empty stores the built-in endpoint
  kDigits,    // the digits alone
  // A value that is not an object, null included, leaves the stored object as it is.
  kObject,    // only an object, which replaces the stored one whole
  kFlag,      // a boolean
};

struct TSaveKey {
  const char* key;
  TSaveRule rule;
  // For example, a number or null sent for paystackCurrency stores "KES". For a kSecret key the
  // empty default keeps the stored secret.
  const char* text_default;  // what a request value that is not a string counts as
  // Read only by kFlag: a non-boolean value stores true for notificationsEnabled and false for
  // cloudSyncEnabled.
  bool flag_default;
};

// A key is applied only when the request has it, so an absent key leaves the stored value.
// lastCloudSyncAt is not in the table, so a save request cannot set it.
constexpr TSaveKey kSaveKeys[] = {
    {"paystackPublicKey", TSaveRule::kTrim, "", false},
    {"paystackSecretKey", TSaveRule::kSecret, "", false},
    {"paystackCurrency", TSaveRule::kUpper, "KES", false},
    {"paypalClientId", TSaveRule::kTrim, "", false},
    {"paypalClientSecret", TSaveRule::kSecret, "", false},
    {"paypalMode", TSaveRule::kLower, "live", false},
    {"mspaceEndpoint", TSaveRule::kEndpoint, "", false},
    {"mspaceApiKey", TSaveRule::kSecret, "", false},
    {"mspaceUsername", TSaveRule::kTrim, "", false},
    {"mspaceSenderId", TSaveRule::kTrim, "", false},
    {"mspaceMethod", TSaveRule::kUpper, "POST_JSON", false},
    {"smsProvider", TSaveRule::kLower, "mspace", false},
    {"smsProviderConfig", TSaveRule::kObject, "", false},
    {"emailProvider", TSaveRule::kLower, "resend", false},
    {"emailProviderConfig", TSaveRule::kObject, "", false},
    {"waProvider", TSaveRule::kLower, "direct_wa", false},
    {"waProviderConfig", TSaveRule::kObject, "", false},
    {"defaultSmsChannel", TSaveRule::kLower, "mspace", false},
    {"defaultPrinter", TSaveRule::kTrim, "", false},
    {"modemPort", TSaveRule::kTrim, "", false},
    {"modemImei", TSaveRule::kDigits, "", false},
    {"modemModel", TSaveRule::kTrim, "", false},
    {"simNetwork", TSaveRule::kTrim, "", false},
    {"syncRoomCode", TSaveRule::kUpper, "", false},
    {"syncPasskey", TSaveRule::kSecret, "", false},
    {"cloudSyncEnabled", TSaveRule::kFlag, "", false},
    {"notificationsEnabled", TSaveRule::kFlag, "", true},
};

// Clear flag → the secret it empties.
constexpr std::pair<const char*, const char*> kClearFlags[] = {
    {"clearPaystackSecret", "paystackSecretKey"},
    {"clearPaypalSecret", "paypalClientSecret"},
    {"clearMspaceApiKey", "mspaceApiKey"},
};

// IntegrationsView reads this by position 0, 1 and 2 for the three provider configurations, so the
// order must match its use there.
constexpr const char* kProviderConfigs[] = {"smsProviderConfig", "emailProviderConfig", "waProviderConfig"};

// A missing or non-boolean member gives def; a string such as "true" does not count as true.
bool FlagIn(const TJson& obj, const char* key, bool def) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() ? it->get<bool>() : def;
}

// A new provider configuration from a save request: credentials sent back
// as the mask the view showed keep their stored value, so the screen can
// send the configuration it was shown without wiping the keys.
// A member naming where the provider is (its address, host or server).
bool IsAddressName(const std::string& name) {
  // Matched as substrings of the lower-cased name, so "baseUrl", "apiEndpoint" and "SMTPHost" all
  // count.
  const std::string n = AsciiLower(name);
  return Contains(n, "url") || Contains(n, "endpoint") || Contains(n, "host") || Contains(n, "domain") ||
         Contains(n, "server");
}

// A missing member gives null, so a member that is missing on one side and null on the other
// compares equal.
TJson MemberOr(const TJson& obj, const std::string& name) {
  auto it = obj.find(name);
  return it == obj.end() ? TJson() : *it;
}

// A stored key goes only where it went before: once the configuration
// names another address, a mask sent back forgets the key instead.
bool AddressChanged(const TJson& incoming, const TJson& stored) {
  // Both sides are walked, so an address member that was added or removed counts as well as one
  // that changed. Credential-named members such as "hostPassword" are skipped even though they
  // contain an address word.
  for (const TJson* side : {&incoming, &stored})
    for (const auto& [name, value] : side->items())
      if (IsAddressName(name) && !IsCredentialName(name) && MemberOr(incoming, name) != MemberOr(stored, name))
        return true;
  return false;
}

TJson MergeMaskedCredentials(TJson incoming, const TJson& stored) {
  // With no stored object there is nothing to restore, so the request's values are stored as sent,
  // masks included.
  if (!stored.is_object()) return incoming;
  const bool moved = AddressChanged(incoming, stored);
  for (auto& [name, value] : incoming.items()) {
    if (!IsCredentialName(name) || !value.is_string()) continue;
    auto old = stored.find(name);
    if (old == stored.end() || !old->is_string()) continue;
    const std::string mask = MaskSecret(old->get<std::string>());
    // The empty-mask guard keeps a stored value whose mask is empty from matching; such an
    // incoming value is stored as sent. When the address changed, a returned mask stores ""
    // instead of the old key.
    if (!mask.empty() && value.get<std::string>() == mask) value = moved ? TJson("") : *old;
  }
  return incoming;
}

TJson MaskedConfig(const TJson& config) {
  TJson view = config;
  for (auto& [name, value] : view.items()) {
    if (!IsCredentialName(name)) continue;
    // A credential that is not a string, such as a number, is masked from its compact JSON text
    // rather than shown as is.
    value = MaskSecret(value.is_string() ? value.get<std::string>() : WriteJsonCompact(value));
  }
  return view;
}

}  // namespace

// The file's starting content. smsProvider, emailProvider, waProvider and their configurations are
// absent here and appear only once saved; until then the view fills in their defaults and empty
// objects.
TJson DefaultIntegrations() {
  return TJson{{"paystackPublicKey", ""},
               {"paystackSecretKey", ""},
               {"paystackCurrency", "KES"},
               {"paypalClientId", ""},
               {"paypalClientSecret", ""},
               {"paypalMode", "live"},
               {"mspaceEndpoint", kBuiltInSmsGateway},
               {"mspaceApiKey", ""},
               {"mspaceUsername", ""},
               {"mspaceSenderId", ""},
               {"mspaceMethod", "POST_JSON"},
               {"defaultSmsChannel", "mspace"},
               {"defaultPrinter", ""},
               {"modemPort", ""},
               {"modemImei", ""},
               {"modemModel", ""},
               {"simNetwork", ""},
               {"syncRoomCode", ""},
               {"syncPasskey", ""},
               {"cloudSyncEnabled", false},
               {"lastCloudSyncAt", ""},
               {"notificationsEnabled", true}};
}

TJson LoadIntegrations(const TAppPaths& paths) {
  std::optional<TJson> stored = ReadJsonFile(DataFilePath(paths, kIntegrationsFile), TJsonKind::kObject);
  // A file that is present but not an object falls back to the defaults as a whole. A valid object
  // is returned as stored, and missing keys are not filled in from the defaults.
  return stored ? std::move(*stored) : DefaultIntegrations();
}

void SaveIntegrations(const TAppPaths& paths, const TJson& settings) {
  WriteJsonFile(DataFilePath(paths, kIntegrationsFile), settings);
}

// Only a string counts; a number or boolean member gives def, just as a missing one does.
std::string SettingText(const TJson& settings, const char* key, std::string_view def) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

std::string TrimmedText(const TJson& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? Trim(it->get<std::string>()) : std::string();
}

bool SettingFlag(const TJson& settings, const char* key, bool def) { return FlagIn(settings, key, def); }

TJson SettingObject(const TJson& settings, const char* key) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_object() ? *it : TJson::object();
}

// Lower-cased first, so "apiKey" and "APIKEY" both match. Besides the exact names, any name
// containing secret, password or token counts, e.g. "clientSecret" or "refreshToken".
bool IsCredentialName(std::string_view name) {
  const std::string n = AsciiLower(name);
  for (const char* exact : {"apikey", "apisecret", "authtoken", "accesstoken", "secret", "password", "token"})
    if (n == exact) return true;
  return Contains(n, "secret") || Contains(n, "password") || Contains(n, "token");
}

void ApplyIntegrationSettings(TJson& settings, const TJson& request) {
  // Captured before the loop can change the endpoint, for the gateway-change check after the clear
  // flags.
  const std::string gateway = SettingText(settings, "mspaceEndpoint");
  for (const TSaveKey& k : kSaveKeys) {
    auto it = request.find(k.key);
    if (it == request.end()) continue;
    const TJson& value = *it;
    // A non-string value becomes the key's text_default before the rule runs: {"paystackCurrency":
    // 5} stores "KES", and {"modemPort": null} stores "".
    const std::string text = value.is_string() ? Trim(value.get<std::string>()) : std::string(k.text_default);
    switch (k.rule) {
      case TSaveRule::kTrim: settings[k.key] = text; break;
      case TSaveRule::kSecret:
        if (!text.empty()) settings[k.key] = text;
        break;
      case TSaveRule::kUpper: settings[k.key] = AsciiUpper(text); break;
      case TSaveRule::kLower: settings[k.key] = AsciiLower(text); break;
      case TSaveRule::kEndpoint: settings[k.key] = text.empty() ? std::string(kBuiltInSmsGateway) : text; break;
      case TSaveRule::kDigits: settings[k.key] = DigitsOnly(text); break;
      case TSaveRule::kObject:
        if (value.is_object()) {
          TJson merged = MergeMaskedCredentials(value, SettingObject(settings, k.key));
          settings.erase(k.key);
          settings[k.key] = std::move(merged);
        }
        break;
      case TSaveRule::kFlag: settings[k.key] = value.is_boolean() ? value.get<bool>() : k.flag_default; break;
    }
  }
  // The clear flags run after the table, so clearPaystackSecret empties the secret even when a new
  // paystackSecretKey arrives in the same request.
  for (const auto& [flag, secret] : kClearFlags)
    if (FlagIn(request, flag, false)) settings[secret] = "";
  // The gateway's key is not for another gateway: a new address without a
  // new key forgets the old one.
  if (SettingText(settings, "mspaceEndpoint") != gateway && TrimmedText(request, "mspaceApiKey").empty())
    settings["mspaceApiKey"] = "";
}

// Built member by member rather than copied, so only the listed keys reach the screen. Each secret
// appears as a configured flag and a mask, and syncPasskey only as a configured flag. A stored
// secret of blanks alone reads as not configured.
TJson IntegrationsView(const TJson& s) {
  auto configured = [&s](const char* key) { return !Trim(SettingText(s, key)).empty(); };
  auto mask = [&s](const char* key) { return MaskSecret(SettingText(s, key)); };
  TJson v = TJson::object();
  v["paystackPublicKey"] = SettingText(s, "paystackPublicKey");
  v["paystackSecretConfigured"] = configured("paystackSecretKey");
  v["paystackSecretMask"] = mask("paystackSecretKey");
  v["paystackCurrency"] = SettingText(s, "paystackCurrency", "KES");
  v["paypalClientId"] = SettingText(s, "paypalClientId");
  v["paypalSecretConfigured"] = configured("paypalClientSecret");
  v["paypalSecretMask"] = mask("paypalClientSecret");
  v["paypalMode"] = SettingText(s, "paypalMode", "live");
  v["mspaceEndpoint"] = SettingText(s, "mspaceEndpoint", kBuiltInSmsGateway);
  v["mspaceApiKeyConfigured"] = configured("mspaceApiKey");
  v["mspaceApiKeyMask"] = mask("mspaceApiKey");
  v["mspaceUsername"] = SettingText(s, "mspaceUsername");
  v["mspaceSenderId"] = SettingText(s, "mspaceSenderId");
  v["mspaceMethod"] = SettingText(s, "mspaceMethod", "POST_JSON");
  v["smsProvider"] = SettingText(s, "smsProvider", "mspace");
  v["smsProviderConfig"] = MaskedConfig(SettingObject(s, kProviderConfigs[0]));
  v["emailProvider"] = SettingText(s, "emailProvider", "resend");
  v["emailProviderConfig"] = MaskedConfig(SettingObject(s, kProviderConfigs[1]));
  v["waProvider"] = SettingText(s, "waProvider", "direct_wa");
  v["waProviderConfig"] = MaskedConfig(SettingObject(s, kProviderConfigs[2]));
  v["defaultSmsChannel"] = SettingText(s, "defaultSmsChannel", "mspace");
  v["defaultPrinter"] = SettingText(s, "defaultPrinter");
  v["modemPort"] = SettingText(s, "modemPort");
  v["modemImei"] = SettingText(s, "modemImei");
  v["modemModel"] = SettingText(s, "modemModel");
  v["simNetwork"] = SettingText(s, "simNetwork");
  v["syncRoomCode"] = SettingText(s, "syncRoomCode");
  v["syncPasskeyConfigured"] = configured("syncPasskey");
  v["cloudSyncEnabled"] = SettingFlag(s, "cloudSyncEnabled", false);
  v["lastCloudSyncAt"] = SettingText(s, "lastCloudSyncAt");
  v["notificationsEnabled"] = SettingFlag(s, "notificationsEnabled", true);
  return v;
}

}  // namespace tovani
