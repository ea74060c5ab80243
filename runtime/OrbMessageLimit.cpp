/*
 * Applies the shared ORB setting lookup and default to giopMaxMsgSize, passing the limit as
 * decimal text.
 */
#include "runtime/OrbMessageLimit.h"

#include <string>

#include "runtime/OrbDefaults.h"

namespace quillon {

bool setsMessageLimit(std::istream& configuration) { return orbFileSetting(configuration, "giopMaxMsgSize"); }

bool raiseOrbMessageLimit() { return setOrbDefault("giopMaxMsgSize", std::to_string(orbMessageLimit)); }

}  // namespace quillon
