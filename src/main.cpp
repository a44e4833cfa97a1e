#include "gui/startup.h"

int main(int argc, char** argv) { return loudwise::app::run_application(argc, argv); }
