#pragma once

#include "TestSupport.h"
#include "compilation/CompilationPage.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/CdToIsoPage.h"
#include "mainwindow/TMainForm.h"
#include "widgets/TsuiImageButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A main window over a temporary program folder that borrows the shipped pictures, with the file
// dialogs and the shell in test mode and the desktop folders redirected into the temporary folder.
class MainFormFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString programFolder() const;
    // The pages' controls the tests read most, by their names.
    QComboBox *readerList() const { return TestSupport::control<QComboBox>(m_form->cdPage(), "CboCdList"); }
    QLineEdit *savePath() const { return TestSupport::control<QLineEdit>(m_form->cdPage(), "EdtSavePath"); }
    QTreeWidget *imageTree() const
    {
        return TestSupport::control<QTreeWidget>(m_form->compilationPage(), "TsListDir");
    }
    QComboBox *recorderList() const
    {
        return TestSupport::control<QComboBox>(m_form->burnPage(), "CboCDRWList");
    }
    QLineEdit *burnPath() const
    {
        return TestSupport::control<QLineEdit>(m_form->burnPage(), "EdtBurnISOPath");
    }
    // A control of the window's frame, by its name; only the window's own children are searched (the
    // progress window has a suiImageButton1 too).
    template<typename T = TsuiImageButton>
    T *frame(const char *name) const
    {
        return TestSupport::control<T>(m_form.get(), name, Qt::FindDirectChildrenOnly);
    }
    // How long the window waits for a drive's answer.
    virtual std::chrono::milliseconds driveAnswerBound() const;

    QTemporaryDir m_root;
    std::unique_ptr<TMainForm> m_form;
};
