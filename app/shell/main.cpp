#include "app/shell/AppDelegate.h"

int main(int argc, char** argv) {
    return tarvel::app::AppDelegate::run(argc, argv);
}
