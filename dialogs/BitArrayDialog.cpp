/*
 * Edits a 32-bit word through 32 check boxes and a hex box. word_ is what counts: Refresh copies
 * it to both views, and each path that uses it (a bit click, Apply, OK, leaving the hex box) first
 * calls ReadHexBox to take in any pending hex edit. A refused text brings a warning and puts the
 * last valid word back. A hex edit or a bit click enables Apply and each write disables it, so OK
 * writes only a change not yet written.
 */
#include "dialogs/BitArrayDialog.h"

#include "dialogs/DialogParts.h"
#include "fen/IntegerText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace qv::dialogs {
namespace {

constexpr int kBitCount = 32;
// The bit boxes' object names run from 1027 (bit 0) to 1058 (bit 31).
constexpr int kFirstBitId = 1027;
constexpr int kBitsPerRow = 8;
constexpr int kBitsPerGroup = 4;
constexpr int kMaxHexDigits = 8;
// Ten characters fit the "0x" prefix with eight digits.
constexpr int kHexBoxLength = 10;

QString WordText(std::uint32_t word)
{
    const fen::String text = fen::HexText(word);
    return QString::fromLatin1(text.c_str(), static_cast<qsizetype>(text.length()));
}

int HexDigit(QChar c)
{
    // Only upper-case letters are taken; ParseHexText upper-cases the text first.
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

BitArrayDialog::BitArrayDialog(std::uint32_t word, std::function<void(const value::VarData&)> write, QWidget* parent)
    : QDialog(parent), write_(std::move(write)), word_(word), hexBox_(new QLineEdit(this)), apply_(nullptr)
{
    setWindowTitle(DialogTitle(167));

    // Four rows of eight, bit 1 at the top left; a wider gap after every
    // fourth box keeps the nibbles apart.
    auto* group = new QGroupBox(QStringLiteral("Bit array"), this);
    auto* grid = new QGridLayout(group);
    for (int bit = 0; bit < kBitCount; ++bit) {
        auto* box = new QCheckBox(QStringLiteral("Bit %1").arg(bit + 1), group);
        box->setObjectName(QString::number(kFirstBitId + bit));
        const int column = bit % kBitsPerRow;
        // One grid column is skipped after each nibble: index 5 ("Bit 6") goes to grid column 6,
        // leaving column 4 empty as the gap.
        grid->addWidget(box, bit / kBitsPerRow, column + column / kBitsPerGroup);
        connect(box, &QCheckBox::clicked, this, [this, bit] { ToggleBit(bit); });
        bits_[static_cast<std::size_t>(bit)] = box;
    }
    // The empty column 4 is the gap between the nibbles.
    grid->setColumnMinimumWidth(kBitsPerGroup, 12);

    hexBox_->setObjectName(QStringLiteral("1061"));
    setTabOrder(bits_.back(), hexBox_);
    hexBox_->setMaxLength(kHexBoxLength);
    hexBox_->installEventFilter(this);

    QDialogButtonBox* buttons = AddButtonRow(*this, true);
    apply_ = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    apply_->setObjectName(QStringLiteral("1062"));
    apply_->setEnabled(false);
    connect(apply_, &QPushButton::clicked, this, &BitArrayDialog::Apply);
    // Typing enables Apply before the text has been checked.
    connect(hexBox_, &QLineEdit::textEdited, apply_, [this] { apply_->setEnabled(true); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(hexBox_);
    layout->addWidget(buttons);
    Refresh();
}

std::optional<std::uint32_t> BitArrayDialog::ParseHexText(const QString& text)
{
    // Upper-casing lets "0x", "0X" and lower-case digits through.
    QString digits = text.toUpper();
    if (digits.isEmpty())
        return std::nullopt;
    if (digits.startsWith(QLatin1String("0X")))
        digits.remove(0, 2);
    // More than eight digits would shift high bits out of the word, so they are refused: "0x1FF"
    // gives 0x1FF, "123456789" nothing.
    if (digits.size() > kMaxHexDigits)
        return std::nullopt;
    std::uint32_t word = 0;
    for (QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts in four bits: "2A" gives 0x2, then 0x2A.
        word = (word << 4) | static_cast<std::uint32_t>(digit);
    }
    return word;
}

QString BitArrayDialog::RangeMessage()
{
    return QStringLiteral("Please enter a value between '0x00000000' and '0xFFFFFFFF'. For example '0x02A3BDEF'.");
}

bool BitArrayDialog::eventFilter(QObject* watched, QEvent* event)
{
    // While the warning is shown, reading_ keeps the focus it takes from reading the box a second
    // time.
    if (watched == hexBox_ && event->type() == QEvent::FocusOut && !reading_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A click on one of our buttons reads the box in its own handler,
        // after the click; a message box shown now would swallow the click.
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        const bool ownButtonClicked = reason == Qt::MouseFocusReason && button && isAncestorOf(button);
        // Switching windows or opening a popup leaves the text pending; moving to another control
        // reads it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !ownButtonClicked)
            ReadHexBox();
    }
    return QDialog::eventFilter(watched, event);
}

bool BitArrayDialog::ReadHexBox()
{
    const auto word = ParseHexText(hexBox_->text());
    if (!word) {
        reading_ = true;
        QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), RangeMessage());
        reading_ = false;
        // The last valid word goes back into the box before focus returns, so the selected text
        // can be typed over.
        Refresh();
        hexBox_->setFocus(Qt::OtherFocusReason);
        hexBox_->selectAll();
        return false;
    }
    word_ = *word;
    Refresh();
    return true;
}

void BitArrayDialog::Refresh()
{
    for (int bit = 0; bit < kBitCount; ++bit)
        bits_[static_cast<std::size_t>(bit)]->setChecked((word_ >> bit) & 1u);
    hexBox_->setText(WordText(word_));
}

void BitArrayDialog::ToggleBit(int bit)
{
    // The click has already flipped the box; the word decides what it shows.
    if (!ReadHexBox())
        return;
    // The bit is flipped in the word, not copied from the box, and Refresh then sets the box to
    // match.
    word_ ^= std::uint32_t{1} << bit;
    Refresh();
    apply_->setEnabled(true);
}

void BitArrayDialog::Apply()
{
    if (!ReadHexBox())
        return;
    write_(value::VarData::MakeBitField(word_));
    apply_->setEnabled(false);
}

void BitArrayDialog::accept()
{
    if (!ReadHexBox())
        return;
    // OK writes only when a change is still unwritten; after Apply it just closes.
    if (apply_->isEnabled()) {
        write_(value::VarData::MakeBitField(word_));
        apply_->setEnabled(false);
    }
    QDialog::accept();
}

} // namespace qv::dialogs
