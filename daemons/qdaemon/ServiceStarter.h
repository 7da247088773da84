// What "qdaemon -start" and "qdaemon -stop" do for the installation the
// program lies in. A manager starts daemons only from its own bin folder,
// so the daemons of this installation run only under this installation's
// manager: Start starts it in the background when no manager runs, then
// has it start the named daemons; a manager of another installation is
// left alone and the refusal names it. Stop shuts this installation's
// manager down and leaves another's running.
#pragma once

#include <string>
#include <vector>

class ServiceStarter {
public:
    // self: this program's file, links resolved.
    explicit ServiceStarter(std::string self);

    // True when this installation's manager runs and every one of daemons
    // runs under it; report says so, or why not.
    bool Start(const std::vector<std::string>& daemons, std::string& report) const;
    // True when no manager of this installation runs any more (one of
    // another installation stays); report says what was done.
    bool Stop(std::string& report) const;

private:
    bool StartManager(std::string& why) const;
    bool StartDaemon(const std::string& name, std::string& why) const;

    const std::string self_;
};
