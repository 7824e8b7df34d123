#pragma once
// The set-up every window test shares: a fresh temp directory as TMPDIR, a
// program folder, a scripted user and, on demand, the main window.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <QStringList>

#include "app/ViewForms.h"
#include "support/ScriptedUserInteraction.h"

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    // Creates the window as the program does, with this command line (the
    // arguments after the program name).
    TViewForm& CreateForm(const QStringList& arguments = {});
    TViewForm& Form() { return *form_; }
    // Destroys the window as the program does at its end.
    void DestroyForm();

    ScriptedUserInteraction& User() { return scope_.User(); }

    std::filesystem::path TempDir;        // the TMPDIR of this test
    std::filesystem::path ProgramFolder;  // where the program "lies"
    std::filesystem::path WorkDir;        // a scratch folder for the test's own files

private:
    ScriptedUserScope scope_;
    std::unique_ptr<TViewForm> form_;
    QByteArray savedTmpDir_;
    bool hadTmpDir_ = false;
};
