// Which razized this is: the release number, and the git checkout it was built from when known.
#pragma once

#include <string_view>

namespace razized {

// "0.1.0", or "0.1.0 (git v0.1.0-3-gabc1234)" for a build from a git checkout.
std::string_view versionText();

}  // namespace razized
