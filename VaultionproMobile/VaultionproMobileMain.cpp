// The program's entry point: the application object runs the whole program.
#include "VaultionproMobile/VaultionproMobileApp.h"

namespace {

CVaultionproMobileApp theApp;

}  // namespace

int main(int argc, char** argv) { return theApp.WinMain(argc, argv); }
