#pragma once
/// \file
/// The typed-text page that writes a number or a string, and the sheet
/// that holds it.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace qv::dialogs {

/// The page: one edit box (1013) of at most 1000 characters. Any change of
/// the text marks the page modified.
class CWriteBox final : public QWidget {
    Q_OBJECT

public:
    /// Longest text the box takes.
    static constexpr int kMaxTextLength = 1000;

    explicit CWriteBox(QWidget* parent = nullptr);

    QString Text() const;
    bool IsModified() const noexcept { return modified_; }
    void SetModified(bool modified);

signals:
    /// The modified mark was set or cleared.
    void modifiedChanged(bool modified);

private:
    QLineEdit* edit_;
    bool modified_ = false;
};

/// Modal sheet with an empty caption, the page in a tab titled "Write
/// Network Item", and the buttons OK, Cancel, Apply (named "12321"; enabled
/// while the page is modified) and Help (named "9"), named by the ids a
/// property sheet gives them.
class WriteSheet final : public QDialog {
    Q_OBJECT

public:
    /// Writes the page's text as UTF-8 through `writeValue`, which answers
    /// false to keep the sheet open (the user cancelled the write) and
    /// throws nothing; Help calls `help`.
    WriteSheet(std::function<bool(const std::string& text, QWidget* page)> writeValue, std::function<void()> help,
               QWidget* parent = nullptr);

    CWriteBox& Page() const noexcept { return *page_; }

public slots:
    /// Writes the page's text unless it was last written unchanged, then
    /// closes when the write went ahead.
    void accept() override;

private:
    /// Writes the text; false when the write was turned down.
    bool Apply();

    std::function<bool(const std::string&, QWidget*)> writeValue_;
    CWriteBox* page_;
    QPushButton* apply_;
    /// The text of the last write that went ahead.
    std::optional<QString> lastWritten_;
};

} // namespace qv::dialogs
