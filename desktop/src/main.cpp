// The Solvenna executable: hands the Qt window shell and the platform's icon loader to the
// program's entry.

#include <memory>

#include "platform/platform.h"
#include "shell/qt_shell_builder.h"
#include "startup.h"

int main() {
    return solvenna::native_entry([] { return std::make_unique<solvenna::QtShellBuilder>(); },
                                  &solvenna::platform::load_default_window_icon);
}
