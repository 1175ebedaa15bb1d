// The spooler of the printer selection on this system's print service:
// jobs go to "lp -o raw" and the queues come from "lpstat", both started
// with argument lists (never through a shell). The print service is found
// the ordinary way (CUPS_SERVER and the client configuration).
#pragma once

struct SpoolerHooks;

// The process based spooler's hooks.
SpoolerHooks ProcessSpoolerHooks();
// Installs them (start-up).
void InstallProcessSpooler();
