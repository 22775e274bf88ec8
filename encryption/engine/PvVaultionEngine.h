// The common base of the encryption engines. It has no state and no
// operations of its own.
#pragma once

class CPvVaultionEngine {};
