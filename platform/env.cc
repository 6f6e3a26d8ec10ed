/*
 * Derives every application folder from one root folder.
 */
#include "platform/env.h"

namespace tovani {

TAppPaths TAppPaths::At(std::string root) {
  // An empty root becomes "/", so data would be "/data/".
  if (root.empty() || root.back() != '/') root += '/';
  TAppPaths p;
  p.root = root;
  p.data = root + "data/";
  p.ui = root + "ui/";
  p.updates = root + "updates/";
  p.backups = root + "backups/";
  return p;
}

}  // namespace tovani
