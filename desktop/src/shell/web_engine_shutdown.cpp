#include "web_engine_shutdown.h"

// Qt's own: runs and drops the routines registered with qAddPostRoutine, which the destructor of
// the application object would run. The web engine registers its shutdown there, and Qt offers
// no other way to it. Exported from QtCore, but declared only in a private header.
void qt_call_post_routines();

namespace solvenna::shell {

void shut_web_engine_down_now() { qt_call_post_routines(); }

}  // namespace solvenna::shell
