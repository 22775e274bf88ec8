// Whether the suite agent is installed on the computer: its service's
// "Parameters" key exists in the machine's registry, whether or not the
// service runs.
#pragma once

bool VmIsAgentServiceInstalled();
