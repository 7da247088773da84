// qdadmin: lists the daemons the manager knows and, for an administrator,
// starts, stops, pauses and continues them.
#include "daemons/qdadmin/AdministrationProgram.h"
#include "platform/tools/program_arguments.h"

int main(int argc, char** argv) {
    tools::ProgramDescription description(
        "qdadmin",
        "the daemon administration window: lists the daemon manager's daemons and their states, "
        "and starts, stops, pauses and continues them");
    description.usage = {""};
    description.notes = "It needs a display. Others than root and the manager's user see the list only.\n";
    int code = 0;
    if (!tools::ProgramArguments::Parse(description, argc, argv, code)) return code;
    return AdministrationProgram::Run();
}
