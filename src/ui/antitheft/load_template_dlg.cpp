// The load-template dialog.
#include "ui/antitheft/load_template_dlg.h"

#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "ui/antitheft/antitheft_look.h"
#include "ui/controls/color_line.h"
#include "ui/controls/custom_combo_box.h"
#include "ui/controls/skin_look.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/note_dlg.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

// The delete button sits 10 px right of the list, which ends at x 370 (140 + 230), and is centred
// on it vertically: the list's middle is 58 + 14 = 72, the same as the button's 64 + 8.
constexpr QRect kListRect(140, 58, 230, 28);
constexpr QRect kDeleteRect(380, 64, 16, 16);

// UpdateDeleteButton runs at this interval, so the button shows or hides within 100 ms of any
// change of the list's selection.
constexpr int kDeleteButtonTimerMs = 100;

constexpr char kTitleText[] = "Load Template";
constexpr char kLabelText[] = "Select Template:";
constexpr char kLoadText[] = "Load";
constexpr char kDeleteTip[] = "Delete";
constexpr char kNoteTitle[] = "Note";
constexpr char kNothingSelectedText[] = "Please select a template!";

}  // namespace

// page_ is read here for the preselected name and written by LoadTemplate, so it has to stay valid
// until the dialog closes.
CLoadTemplateDlg::CLoadTemplateDlg(const std::string& file_path, antitheft_page_stu* page,
                                   QWidget* owner)
    : CTDialog(owner, DialogKind::kWindow), model_(file_path), page_(page) {
    setObjectName(QStringLiteral("loadTemplateDialog"));
    list_ = new CCustomComboBox(this);
    list_->setObjectName(QStringLiteral("templates"));
    delete_ = new CTButtonPicture(this);
    delete_->setObjectName(QStringLiteral("delete"));
    delete_->setGeometry(kDeleteRect);
    // The shared builder returns the title, the close and cancel buttons and a confirm button, and
    // this dialog uses the confirm button as Load.
    const template_box_stu box =
        BuildTemplateBox(this, kTitleText, kLabelText, kLoadText, "load", list_, kListRect);
    title_ = box.title;
    close_ = box.close;
    cancel_ = box.cancel;
    load_ = box.confirm;

    list_->SetArrowImages(SkinImagePath(SKIN_COMBOX_DOWN));
    delete_->SetImages(SkinImagePath(SKIN_BTN_CLOSE_NORMAL), SkinImagePath(SKIN_BTN_CLOSE_OVER),
                       SkinImagePath(SKIN_BTN_CLOSE_DOWN), SkinImagePath(SKIN_BTN_CLOSE_DOWN));
    delete_->setToolTip(TrText(kDeleteTip));
    // Hidden until UpdateDeleteButton finds an item selected in the list.
    delete_->hide();

    connect(load_, &QAbstractButton::clicked, this, &CLoadTemplateDlg::LoadTemplate);
    connect(delete_, &QAbstractButton::clicked, this, &CLoadTemplateDlg::DeleteTemplate);
    // -1, which the list reports when it is cleared or nothing is picked, becomes an empty
    // selection in the model, so the two stay in step as the operator picks.
    connect(list_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.Select(index < 0 ? std::nullopt : std::optional<size_t>(index));
    });

    // The returned error text is kept here and shown only once the dialog is on screen, because no
    // window exists yet to put it over.
    list_error_ = model_.ListTemplates(page_->template_name);
    FillList();

    // The timer keeps re-checking for as long as the dialog lives, and the direct call sets the
    // button now instead of 100 ms later.
    delete_timer_ = new QTimer(this);
    delete_timer_->setInterval(kDeleteButtonTimerMs);
    connect(delete_timer_, &QTimer::timeout, this, &CLoadTemplateDlg::UpdateDeleteButton);
    delete_timer_->start();
    UpdateDeleteButton();
}

void CLoadTemplateDlg::FillList() {
    // The list follows the model, not the other way round, while it is rebuilt.
    const std::optional<size_t> selected = model_.Selected();
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const std::string& name : model_.Names()) {
        list_->AddItem(QString::fromStdString(name));
    }
    // Select turns an index that is out of range into -1, which shows the placeholder.
    list_->Select(selected.has_value() ? static_cast<int>(*selected) : -1);
}

void CLoadTemplateDlg::UpdateDeleteButton() {
    delete_->setVisible(list_->GetSelection() >= 0);
}

void CLoadTemplateDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example a restore after a minimise;
    // opened_ limits the centring and the error note to the first show.
    if (!event->spontaneous() && !opened_) {
        opened_ = true;
        CentreOnOwner(this, parentWidget());
        if (!list_error_.empty()) {
            // Once the dialog is up, so the message sits over it.
            QPointer<CLoadTemplateDlg> self = this;
            // A zero timer runs once the event loop resumes, after the dialog is painted; self
            // becomes null if the dialog is destroyed first.
            QTimer::singleShot(0, this, [self] {
                if (self != nullptr) {
                    ShowNote(TrText(kNoteTitle), QString::fromStdString(self->list_error_),
                             NoteButtons::kOkOnly, self.data());
                }
            });
        }
    }
    CTDialog::showEvent(event);
}

void CLoadTemplateDlg::LoadTemplate() {
    if (!model_.Selected().has_value()) {
        // Loading nothing would empty every box of the page and switch it off.
        ShowNote(TrText(kNoteTitle), TrText(kNothingSelectedText), NoteButtons::kOkOnly, this);
        return;
    }
    // The model writes the selected template into *page_, and accept() closes the dialog with an
    // Accepted result.
    model_.LoadTemplate(page_);
    accept();
}

void CLoadTemplateDlg::DeleteTemplate() {
    // The button is hidden while nothing is selected, but a click can still land before the next
    // timer tick hides it.
    if (!model_.Selected().has_value()) {
        return;
    }
    std::string error;
    // On success the list is rebuilt from the model's remaining names and its selection, and the
    // button is updated at once for the new selection.
    if (model_.DeleteTemplate(&error)) {
        FillList();
        UpdateDeleteButton();
        return;
    }
    // On failure the list is left as it was and the model's error text is shown.
    ShowNote(TrText(kNoteTitle), QString::fromStdString(error), NoteButtons::kOkOnly, this);
}

}  // namespace plindar
