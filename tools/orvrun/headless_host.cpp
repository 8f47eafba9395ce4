// The runner's host.
#include "headless_host.h"

namespace orv::run {

LocalTime HeadlessHost::local_time() { return real_.local_time(); }

} // namespace orv::run
