// qdadmin: lists the daemons the manager knows and, for an administrator,
// starts, stops, pauses and continues them.
#include "daemons/qdadmin/AdministrationProgram.h"

int main() {
    return AdministrationProgram::Run();
}
