#include "gui/startup.h"

int main(int argc, char** argv) { return loudwise::gui::run_application(argc, argv); }
