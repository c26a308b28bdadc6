#pragma once

namespace solvenna::shell {

// Shuts the web engine down now, as it is shut down when the application object goes: its
// threads finish their work and end, and with them the writes of page storage that a profile
// started as it went. For an end after which the application object never goes (a Windows
// session end); no web page or profile may be made afterwards.
void shut_web_engine_down_now();

}  // namespace solvenna::shell
