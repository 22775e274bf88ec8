// The erase method used when a caller passes none: one process-wide
// three-pass CBm_DoD_Erase with buffer size 0. It keeps its pass position
// between calls, so one erasure at a time may use it.
#pragma once

#include "encryption/erase/IBmSecureDeleteMethod.h"

IBmSecureDeleteMethod& BmDefaultSecureDeleteMethod();
