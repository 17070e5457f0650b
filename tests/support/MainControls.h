/*
 * Looks up the main window's controls once, while the object is being built, and keeps plain
 * pointers to them for the tests. Each initializer goes through one search helper that ends the
 * program when a control is missing, so a built object holds no null pointer. The window owns the
 * controls and must outlive this object.
 */
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGlobal>
#include <memory>

// The main window's controls that the tests drive, found by their names as a user
// finds them by sight.
class MainControls
{
    // First: every member below is found through it.
    QWidget& m_window;

public:
    // The member initializers below run in the order of declaration, after m_window is bound.
    explicit MainControls(QWidget& window) : m_window(window) {}

    QWidget* GrpBoxHimmel = find<QWidget>("GrpBoxHimmel");
    QWidget* JvgGrpBoxMain = find<QWidget>("JvgGrpBoxMain");
    QGroupBox* grpBoxLogin = find<QGroupBox>("grpBoxLogin");
    QLineEdit* txtUserFirstName = find<QLineEdit>("txtUserFirstName");
    QLineEdit* txtUserLastName = find<QLineEdit>("txtUserLastName");
    QPushButton* btnLogin = find<QPushButton>("btnLogin");
    QAbstractButton* ABtnDemo = find<QAbstractButton>("ABtnDemo");
    QAbstractButton* ABtnInfo = find<QAbstractButton>("ABtnInfo");
    QAbstractButton* ABtnBeenden = find<QAbstractButton>("ABtnBeenden");
    QLabel* PicQTX = find<QLabel>("PicQTX");
    QGroupBox* grpBoxCode = find<QGroupBox>("grpBoxCode");
    QLineEdit* txtCode = find<QLineEdit>("txtCode");
    QPushButton* bBtnStart = find<QPushButton>("bBtnStart");
    QGroupBox* GrpBoxStatistik = find<QGroupBox>("GrpBoxStatistik");
    QAbstractButton* AdvGDIPPicture1 = find<QAbstractButton>("AdvGDIPPicture1");
    QGroupBox* GrpBoxKontakt = find<QGroupBox>("GrpBoxKontakt");
    QLineEdit* txtKunde = find<QLineEdit>("txtKunde");
    QLineEdit* txtEmail = find<QLineEdit>("txtEmail");
    QLineEdit* txtText = find<QLineEdit>("txtText");
    QPushButton* BBtnSend = find<QPushButton>("BBtnSend");
    QPlainTextEdit* memotext = find<QPlainTextEdit>("memotext");

    // For `auto ui = MainControls::of(window);` in place of the design's own pointers.
    static std::unique_ptr<MainControls> of(QWidget& window)
    {
        // A pointer is returned so that tests write ui-> as they would with the design's own
        // pointer.
        return std::make_unique<MainControls>(window);
    }

private:
    template <typename T> T* find(const char* name)
    {
        // The search goes through all levels of children and matches type as well as name: a
        // control that has the name but is not a T counts as missing.
        T* control = m_window.findChild<T*>(QString::fromLatin1(name));
        if (!control)
            qFatal("the main window has no %s", name);
        return control;
    }
};
