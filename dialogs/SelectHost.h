#pragma once
/// \file
/// The prompt for the host the network browser shows.

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace qv::dialogs {

/// Modal prompt titled "Select Host" with the edit "Hostname:" (1008), OK
/// and Cancel.
class CSelectHost final : public QDialog {
    Q_OBJECT

public:
    /// A prompt preset with `host`.
    explicit CSelectHost(const QString& host, QWidget* parent = nullptr);

    /// The host entered, without surrounding blanks and possibly empty, once
    /// the prompt has closed with OK; nothing while it is open or after
    /// Cancel.
    std::optional<QString> Host() const;

private:
    QLineEdit* edit_;
};

} // namespace qv::dialogs
