// The program's tests run inside a headless Qt application.

#include <gtest/gtest.h>

#include "ui/MessageBox.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Nobody is there to answer a message box: it fails the test instead of waiting.
    ui::setMessageBoxPresenter([](const ui::MessageBoxRequest& request) {
        ADD_FAILURE() << "message box \"" << request.title.toStdString() << "\": " << request.text.toStdString();
        return ui::MessageResult::Ok;
    });
    return RUN_ALL_TESTS();
}
