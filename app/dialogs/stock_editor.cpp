#include "dialogs/stock_editor.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/action_send.h"
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "platform/services.h"
#include "rules/medicine_photo_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/inventory_search.h"
#include "workspace/pharmacy_workspace.h"

#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

namespace {

constexpr int kFormWidth = 560;
constexpr int kPreviewWidth = 600;
constexpr int kPreviewHeight = 160;
constexpr int kMaxSuggestions = 8;

QString initialStatus()
{
    return u"الصورة المعتمدة تُستخدم تلقائيًا عند تطابق الباركود والمنتج، أو تفاصيل العبوة كاملة."_s;
}

QImage decodePreview(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > kPreviewWidth)
        reader.setScaledSize(
            QSize(kPreviewWidth, std::max(1, size.height() * kPreviewWidth / size.width())));
    return reader.read();
}

} // namespace

StockEditor::StockEditor(workspace::PharmacyWorkspace &workspace,
                         const platform::Services &services, std::optional<QJsonObject> row,
                         QJsonObject seed, QWidget *parent)
    : ui::BusinessDialog(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_cache(MedicineImageCache::shared())
    , m_row(std::move(row))
    , m_seed(m_row ? QJsonObject() : std::move(seed))
{
    setObjectName(u"stockEditor"_s);
    setWindowTitle(m_row ? u"تعديل الصنف والعرض"_s : u"إضافة صنف إلى المخزون"_s);
    m_cache.configure(m_services.settings);
    m_suggestTimer.setSingleShot(true);
    m_lookupTimer.setSingleShot(true);

    auto *column = new QVBoxLayout(this);
    auto *title = ui::makeLabel(windowTitle(), u"title"_s, this);
    column->addWidget(title);

    // A refused save: the back end's message above the form, which keeps what was typed; when
    // the item changed on the server meanwhile, with the button that reads it again.
    m_conflictBanner = new QFrame(this);
    m_conflictBanner->setProperty("banner", u"error"_s);
    m_conflictBanner->setObjectName(u"stockConflict"_s);
    auto *line = new QHBoxLayout(m_conflictBanner);
    m_conflict = new QLabel(m_conflictBanner);
    m_conflict->setObjectName(u"stockConflictText"_s);
    m_conflict->setWordWrap(true);
    line->addWidget(m_conflict, 1);
    m_reload = ui::makeButton(u"إعادة تحميل الصنف من الخادم"_s, u"tonal"_s, u"stockReload"_s,
                              m_conflictBanner);
    m_reload->setAccessibleName(m_reload->text());
    connect(m_reload, &QPushButton::clicked, this, [this] { reloadRow(); });
    line->addWidget(m_reload);
    column->addWidget(m_conflictBanner);
    m_conflictBanner->hide();

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"stockForm"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    form->setFixedWidth(kFormWidth);
    _buildForm(form);
    scroll->setWidget(form);
    scroll->setMinimumWidth(kFormWidth + 24);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    if (m_row) {
        m_delete = ui::makeButton(u"حذف الصنف"_s, u"danger"_s, u"stockDelete"_s, this);
        m_delete->setAccessibleName(m_delete->text());
        connect(m_delete, &QPushButton::clicked, this, [this] { deleteItem(); });
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    m_back = ui::makeButton(u"رجوع"_s, u"text"_s, u"stockBack"_s, this);
    m_back->setAccessibleName(m_back->text());
    connect(m_back, &QPushButton::clicked, this, &StockEditor::dismissRequested);
    buttons->addWidget(m_back);
    m_save = ui::makeButton(u"حفظ على الخادم"_s, u"filled"_s, u"stockSave"_s, this);
    m_save->setAccessibleName(m_save->text());
    connect(m_save, &QPushButton::clicked, this, &StockEditor::save);
    // Not plain Enter: a USB barcode reader ends every code with it.
    addSendShortcut(m_save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    resize(kFormWidth + 72, 780);

    const QJsonObject source = m_row ? *m_row : m_seed;
    m_type = editorInitialType(source);
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(m_type)));
    m_offerSwitch->setChecked(isTrue(source, u"hasOffer"_s));
    _fill(editorInitialFields(source));
    if (isLibraryPhotoUrl(text(u"imageUrl"_s)))
        m_appliedLibraryUrl = text(u"imageUrl"_s);
    m_baseline = _snapshot();

    connect(&m_suggestTimer, &QTimer::timeout, this,
            [this] { _loadSuggestions(m_suggestGeneration, text(u"medicineName"_s).trimmed()); });
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this,
            &StockEditor::_refresh);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &StockEditor::_refresh);
    connect(&m_cache, &MedicineImageCache::imageArrived, this, &StockEditor::_updatePreview);
    _refresh();

    // A seeded new item looks for its approved photo once it is on screen.
    if (!m_row && !m_seed.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (m_workspace.phase() == ConnectionPhase::online)
                findSharedImage();
        });
    }
}

StockEditor::~StockEditor()
{
    m_suggestTimer.stop();
    m_lookupTimer.stop();
    ++m_suggestGeneration;
    ++m_lookupGeneration;
}

QLineEdit *StockEditor::_input(QWidget *parent, const QString &key, const QString &label,
                               const QString &helper)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(label, box);
    column->addWidget(caption);
    auto *field = new QLineEdit(box);
    field->setObjectName(u"stockField_"_s + key);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    if (const int limit = fieldLimit(key))
        field->setMaxLength(limit);
    column->addWidget(field);
    if (!helper.isEmpty()) {
        auto *help = ui::makeLabel(helper, u"muted"_s, box);
        help->setWordWrap(true);
        column->addWidget(help);
    }
    auto *error = ui::makeLabel({}, u"error"_s, box);
    error->setObjectName(u"stockError_"_s + key);
    error->hide();
    column->addWidget(error);
    m_lines.insert(key, field);
    m_errors.insert(key, error);
    parent->layout()->addWidget(box);
    return field;
}

void StockEditor::_buildForm(QWidget *form)
{
    auto *column = new QVBoxLayout(form);
    column->setSpacing(10);

    // 1: product section.
    auto *typeCaption = new QLabel(u"قسم المنتج"_s, form);
    column->addWidget(typeCaption);
    m_typeBox = new QComboBox(form);
    m_typeBox->setObjectName(u"stockType"_s);
    m_typeBox->setAccessibleName(typeCaption->text());
    typeCaption->setBuddy(m_typeBox);
    for (const QString &type : productTypes())
        m_typeBox->addItem(productTypeLabel(type), type);
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { setProductType(productTypes().value(index)); });
    column->addWidget(m_typeBox);

    // 2-3: the name and its suggestions.
    QLineEdit *name = _input(form, u"medicineName"_s, u"اسم الصنف"_s);
    m_nameHelper = ui::makeLabel({}, u"muted"_s, form);
    m_nameHelper->setObjectName(u"stockNameHelper"_s);
    m_nameHelper->setWordWrap(true);
    column->addWidget(m_nameHelper);
    connect(name, &QLineEdit::textEdited, this, &StockEditor::suggest);
    m_suggestBar = new QProgressBar(form);
    m_suggestBar->setObjectName(u"stockSuggestProgress"_s);
    m_suggestBar->setAccessibleName(u"جارٍ البحث عن اقتراحات"_s);
    m_suggestBar->setRange(0, 0);
    m_suggestBar->setMaximumHeight(4);
    m_suggestBar->setTextVisible(false);
    m_suggestBar->hide();
    column->addWidget(m_suggestBar);
    m_suggestErrorLabel = ui::makeLabel({}, u"error"_s, form);
    m_suggestErrorLabel->setObjectName(u"stockSuggestError"_s);
    m_suggestErrorLabel->setWordWrap(true);
    m_suggestErrorLabel->hide();
    column->addWidget(m_suggestErrorLabel);
    m_suggestionList = new QListWidget(form);
    m_suggestionList->setObjectName(u"stockSuggestions"_s);
    m_suggestionList->setAccessibleName(u"اقتراحات الكتالوج"_s);
    m_suggestionList->setMaximumHeight(250);
    m_suggestionList->hide();
    connect(m_suggestionList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int index = m_suggestionList->row(item);
        if (index >= 0 && index < m_suggestionRows.size())
            choose(m_suggestionRows.at(index));
    });
    connect(m_suggestionList, &QListWidget::itemClicked, m_suggestionList,
            &QListWidget::itemActivated);
    column->addWidget(m_suggestionList);

    // 4-5: barcode and the pack details.
    _input(form, u"barcode"_s, u"الباركود • قارئ USB"_s);
    auto *fold = new QToolButton(form);
    fold->setObjectName(u"stockPackDetails"_s);
    fold->setText(u"تفاصيل العبوة للمطابقة الدقيقة"_s);
    fold->setAccessibleName(fold->text());
    fold->setCheckable(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::DownArrow);
    column->addWidget(fold);
    auto *pack = new QWidget(form);
    auto *packColumn = new QVBoxLayout(pack);
    packColumn->setContentsMargins(0, 0, 0, 0);
    _input(pack, u"strength"_s, u"التركيز أو حجم المنتج"_s);
    _input(pack, u"dosageForm"_s, u"الشكل: أقراص، شراب، كريم…"_s);
    _input(pack, u"packSize"_s, u"حجم العبوة وعدد الوحدات"_s);
    _input(pack, u"manufacturer"_s, u"الشركة المصنعة"_s);
    pack->setVisible(false);
    connect(fold, &QToolButton::toggled, pack, &QWidget::setVisible);
    column->addWidget(pack);
    for (const QString &key : identityKeys()) {
        connect(m_lines.value(key), &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                findSharedImage();
        });
    }

    // 6-8: the shared photo status and its buttons.
    m_status = ui::makeLabel(initialStatus(), u"muted"_s, form);
    m_status->setObjectName(u"stockSharedStatus"_s);
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto *libraryRow = new QHBoxLayout;
    m_checkLibrary =
        ui::makeButton(u"التحقق من صورة المكتبة"_s, u"outlined"_s, u"stockCheckLibrary"_s, form);
    m_checkLibrary->setAccessibleName(m_checkLibrary->text());
    connect(m_checkLibrary, &QPushButton::clicked, this, &StockEditor::findSharedImage);
    libraryRow->addWidget(m_checkLibrary);
    if (m_row) {
        m_share =
            ui::makeButton(u"ترشيح الصورة الحالية للمكتبة"_s, u"outlined"_s, u"stockShare"_s, form);
        m_share->setAccessibleName(m_share->text());
        connect(m_share, &QPushButton::clicked, this, [this] { shareImage(); });
        libraryRow->addWidget(m_share);
    }
    libraryRow->addStretch(1);
    column->addLayout(libraryRow);

    // 9-12.
    _input(form, u"stock"_s, u"الكمية المتاحة"_s);
    _input(form, u"price"_s, u"سعر البيع د.ل"_s);
    _input(form, u"category"_s, u"التصنيف في الموقع وتطبيق المريض"_s);
    {
        auto *caption = new QLabel(u"نبذة عن المنتج واستخدامه (تظهر للمريض)"_s, form);
        column->addWidget(caption);
        m_description = new QPlainTextEdit(form);
        m_description->setObjectName(u"stockField_description"_s);
        m_description->setAccessibleName(caption->text());
        m_description->setTabChangesFocus(true);
        m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 16);
        connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
            const QString value = m_description->toPlainText();
            if (value.size() > fieldLimit(u"description"_s))
                m_description->setPlainText(value.left(fieldLimit(u"description"_s)));
        });
        caption->setBuddy(m_description);
        column->addWidget(m_description);
    }

    // 13: the photo card; 14: its address.
    column->addWidget(_buildPhotoCard(form));
    QLineEdit *image = _input(form, u"imageUrl"_s, u"رابط صورة المنتج HTTPS"_s);
    connect(image, &QLineEdit::textChanged, this, [this] {
        _updatePreview();
        _refresh();
    });

    // 15-19.
    _input(form, u"expiryDate"_s, u"الصلاحية YYYY-MM-DD"_s);
    _input(form, u"batchNumber"_s, u"رقم الدفعة"_s);
    _input(form, u"costPrice"_s, u"تكلفة الوحدة (اختياري)"_s);
    _input(form, u"dailySalesRate"_s, u"متوسط الوحدات المباعة يوميًا"_s,
           u"فارغ = غير معروف؛ صفر = لا مبيعات مسجلة."_s);
    _input(form, u"lowStockAlert"_s, u"حد التنبيه بالنفاد"_s);

    // 20-21: the offer.
    m_offerSwitch = new QCheckBox(u"عرض يظهر للمريض وفي الموقع"_s, form);
    m_offerSwitch->setObjectName(u"stockOffer"_s);
    m_offerSwitch->setAccessibleName(m_offerSwitch->text());
    column->addWidget(m_offerSwitch);
    m_offerBox = new QWidget(form);
    auto *offerColumn = new QVBoxLayout(m_offerBox);
    offerColumn->setContentsMargins(0, 0, 0, 0);
    _input(m_offerBox, u"offerPrice"_s, u"سعر العرض د.ل"_s);
    _input(m_offerBox, u"offerLabel"_s, u"عنوان العرض"_s);
    _input(m_offerBox, u"offerEndDate"_s, u"نهاية العرض YYYY-MM-DD (اختياري)"_s);
    m_offerBox->setVisible(false);
    connect(m_offerSwitch, &QCheckBox::toggled, m_offerBox, &QWidget::setVisible);
    column->addWidget(m_offerBox);
    column->addStretch(1);
}

QWidget *StockEditor::_buildPhotoCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    card->setObjectName(u"stockPhotoCard"_s);
    auto *column = new QVBoxLayout(card);
    auto *title = ui::makeLabel(u"صورة المنتج"_s, u"subtitle"_s, card);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    // The sentence opens with Latin names: a right-to-left mark keeps it an Arabic paragraph.
    auto *hint = ui::makeLabel(
        QChar(0x200F) +
            u"JPEG أو PNG أو WebP حتى 4 ميغابايت. اختر صورة العبوة دون بيانات مرضى، ثم ارفعها واحفظ الصنف."_s,
        u"muted"_s, card);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_preview = new QLabel(card);
    m_preview->setObjectName(u"stockPhotoPreview"_s);
    m_preview->setFixedHeight(kPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    column->addWidget(m_preview);
    m_photoName = ui::makeLabel({}, u"muted"_s, card);
    m_photoName->setObjectName(u"stockPhotoName"_s);
    m_photoName->hide();
    column->addWidget(m_photoName);

    auto *buttons = new QHBoxLayout;
    m_choose = ui::makeButton(u"اختيار صورة"_s, u"tonal"_s, u"stockChoosePhoto"_s, card);
    m_choose->setAccessibleName(m_choose->text());
    connect(m_choose, &QPushButton::clicked, this, [this] { chooseImage(); });
    buttons->addWidget(m_choose);
    m_upload = ui::makeButton(u"رفع الصورة"_s, u"filled"_s, u"stockUploadPhoto"_s, card);
    m_upload->setAccessibleName(m_upload->text());
    connect(m_upload, &QPushButton::clicked, this, [this] { uploadImage(); });
    buttons->addWidget(m_upload);
    m_remove = ui::makeButton(u"إزالة من الصنف"_s, u"text"_s, u"stockRemovePhoto"_s, card);
    m_remove->setAccessibleName(m_remove->text());
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_picked.reset();
        m_pickedPreview = {};
        m_lines.value(u"imageUrl"_s)->clear();
        m_photoErrorLabel->clear();
        _updatePreview();
        _refresh();
    });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_uploadBar = new QProgressBar(card);
    m_uploadBar->setObjectName(u"stockUploadProgress"_s);
    m_uploadBar->setAccessibleName(u"جارٍ رفع الصورة"_s);
    m_uploadBar->setRange(0, 0);
    m_uploadBar->setMaximumHeight(4);
    m_uploadBar->setTextVisible(false);
    column->addWidget(m_uploadBar);
    m_photoErrorLabel = ui::makeLabel({}, u"error"_s, card);
    m_photoErrorLabel->setObjectName(u"stockPhotoError"_s);
    m_photoErrorLabel->setWordWrap(true);
    column->addWidget(m_photoErrorLabel);
    m_pendingNote = ui::makeLabel(u"الصورة المختارة لم تُرفع بعد"_s, u"muted"_s, card);
    m_pendingNote->setObjectName(u"stockPhotoPending"_s);
    column->addWidget(m_pendingNote);
    return card;
}

// ---- the form ----

QString StockEditor::text(const QString &key) const
{
    if (key == u"description")
        return m_description->toPlainText();
    const QLineEdit *field = m_lines.value(key);
    return field ? field->text() : QString();
}

void StockEditor::setText(const QString &key, const QString &value)
{
    if (key == u"description") {
        m_description->setPlainText(value);
        return;
    }
    QLineEdit *field = m_lines.value(key);
    if (!field)
        return;
    field->setText(value);
    if (key == u"medicineName" && !m_filling)
        suggest(value);
}

void StockEditor::_fill(const EditorFields &fields)
{
    m_filling = true;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        setText(it.key(), it.value());
    m_filling = false;
}

EditorFields StockEditor::_fields() const
{
    EditorFields fields;
    for (const QString &key : editorKeys())
        fields.insert(key, text(key));
    return fields;
}

void StockEditor::setProductType(const QString &type)
{
    if (!productTypes().contains(type))
        return;
    m_suggestTimer.stop();
    ++m_suggestGeneration;
    m_type = type;
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(type)));
    m_suggestionRows.clear();
    m_suggestLoading = false;
    m_filling = true;
    m_lines.value(u"category"_s)->setText(productTypeLabel(type));
    m_filling = false;
    _showSuggestions();
    _refresh();
    findSharedImage();
}

bool StockEditor::offer() const
{
    return m_offerSwitch->isChecked();
}

void StockEditor::setOffer(bool on)
{
    m_offerSwitch->setChecked(on);
}

QString StockEditor::errorText(const QString &key) const
{
    const QLabel *label = m_errors.value(key);
    return label && !label->isHidden() ? label->text() : QString();
}

QString StockEditor::statusText() const
{
    return m_status->text();
}

QString StockEditor::suggestionError() const
{
    return m_suggestErrorLabel->isHidden() ? QString() : m_suggestErrorLabel->text();
}

QString StockEditor::photoError() const
{
    return m_photoErrorLabel->text();
}

void StockEditor::_refresh()
{
    const bool canAct = m_workspace.canAct();
    const bool waiting = m_picked.has_value();
    m_nameHelper->setText(m_type == kMedicine
                              ? u"اقتراح سحابي من أول حرف؛ راجع الاسم والتركيز والشكل الفعلي."_s
                              : u"أدخل اسم المنتج التجاري كما على العبوة."_s);
    m_checkLibrary->setEnabled(canAct);
    if (m_share)
        m_share->setEnabled(canAct);
    m_choose->setEnabled(canAct && !m_uploading);
    m_upload->setVisible(waiting);
    m_upload->setEnabled(canAct && !m_uploading);
    m_remove->setVisible(!m_uploading && (waiting || !text(u"imageUrl"_s).isEmpty()));
    m_uploadBar->setVisible(m_uploading);
    m_photoErrorLabel->setVisible(!m_photoErrorLabel->text().isEmpty());
    m_pendingNote->setVisible(waiting);
    m_suggestBar->setVisible(m_suggestLoading);
    if (m_delete)
        m_delete->setEnabled(canAct && !m_uploading);
    m_save->setEnabled(canAct && !m_uploading && !waiting);
    const QString offline = u"فعّل الاتصال بالخادم أولًا."_s;
    for (QPushButton *button : {m_save, m_delete, m_choose, m_upload, m_checkLibrary, m_share}) {
        if (button)
            button->setToolTip(button->isEnabled() ? QString() : offline);
    }
    if (m_reload)
        m_reload->setEnabled(m_workspace.phase() == ConnectionPhase::online);
}

void StockEditor::_showErrors(const QMap<QString, QString> &errors)
{
    for (auto it = m_errors.begin(); it != m_errors.end(); ++it) {
        const QString message = errors.value(it.key());
        it.value()->setText(message);
        it.value()->setVisible(!message.isEmpty());
    }
}

// ---- suggestions ----

void StockEditor::suggest(const QString &value)
{
    m_suggestTimer.stop();
    ++m_suggestGeneration;
    m_suggestionRows.clear();
    m_suggestErrorLabel->clear();
    m_suggestErrorLabel->hide();
    const QString trimmedText = value.trimmed();
    m_suggestLoading = !trimmedText.isEmpty();
    if (trimmedText.isEmpty() || m_type != kMedicine) {
        m_suggestLoading = false;
        _showSuggestions();
        _refresh();
        return;
    }
    _showSuggestions();
    _refresh();
    m_suggestTimer.start(m_services.timings.catalogSuggestionDebounce);
}

QCoro::Task<> StockEditor::_loadSuggestions(int generation, QString query)
{
    QPointer<StockEditor> self(this);
    std::exception_ptr failure;
    try {
        const QString path = u"catalog"_s;
        const api::Query params{{u"q"_s, query}};
        const QJsonObject reply =
            co_await m_workspace.gateway().get(path, m_workspace.pharmacyId(), params);
        if (!self || generation != m_suggestGeneration ||
            m_workspace.phase() != ConnectionPhase::online)
            co_return;
        m_suggestionRows = replyRows(reply).mid(0, kMaxSuggestions);
        m_suggestLoading = false;
        _showSuggestions();
        _refresh();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_suggestGeneration)
        co_return;
    _lockOnAccessFailure(failure, [this](const QString &message) {
        m_suggestLoading = false;
        m_suggestErrorLabel->setText(message);
        m_suggestErrorLabel->show();
        _refresh();
    });
}

void StockEditor::_lockOnAccessFailure(std::exception_ptr failure,
                                       const std::function<void(QString)> &otherwise)
{
    const auto api = api::apiFailureOf(failure);
    if (api && api->locksWorkspace()) {
        m_workspace.lock(api->message());
        return;
    }
    otherwise(api ? api->message() : workspace::PharmacyWorkspace::defaultLockMessage);
}

void StockEditor::_showSuggestions()
{
    m_suggestionList->clear();
    for (const QJsonObject &row : m_suggestionRows) {
        QString title = textOf(row, u"name"_s);
        if (title.isEmpty())
            title = textOf(row, u"medicineName"_s);
        const QString subtitle = textOf(row, u"source"_s) + u" • "_s + textOf(row, u"category"_s);
        auto *item = new QListWidgetItem(title + u'\n' + subtitle, m_suggestionList);
        item->setData(Qt::AccessibleTextRole, QString(title + u" • "_s + subtitle));
    }
    m_suggestionList->setVisible(!m_suggestionRows.isEmpty());
}

void StockEditor::choose(const QJsonObject &suggestion)
{
    m_suggestTimer.stop();
    ++m_suggestGeneration;
    QString name = textOf(suggestion, u"name"_s);
    if (name.isEmpty())
        name = textOf(suggestion, u"medicineName"_s);
    m_filling = true;
    m_lines.value(u"medicineName"_s)->setText(name);
    m_filling = false;
    for (const QString &key : {u"category"_s, u"description"_s, u"barcode"_s, u"strength"_s,
                               u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s}) {
        const QJsonValue value = suggestion.value(key);
        if (!value.isUndefined() && !value.isNull())
            setText(key, textOf(value));
    }
    m_suggestionRows.clear();
    m_suggestLoading = false;
    _showSuggestions();
    _refresh();
    findSharedImage();
}

// ---- the shared photo lookup ----

void StockEditor::findSharedImage()
{
    m_lookupTimer.stop();
    const int generation = ++m_lookupGeneration;
    if (!m_appliedLibraryUrl.isEmpty() && text(u"imageUrl"_s) == m_appliedLibraryUrl)
        m_lines.value(u"imageUrl"_s)->clear();
    m_appliedLibraryUrl.clear();
    if (!m_workspace.canAct() || m_picked || m_uploading)
        return;
    const QMap<QString, QString> query = sharedImageQuery(_fields(), m_type);
    if (!isIdentified(query)) {
        m_status->setText(u"أدخل الباركود أو تفاصيل العبوة كاملة لاختيار صورة مشتركة معتمدة."_s);
        return;
    }
    const QString pharmacyId = m_workspace.pharmacyId();
    m_lookupTimer.disconnect();
    connect(&m_lookupTimer, &QTimer::timeout, this,
            [this, generation, pharmacyId, query] { _lookUp(generation, pharmacyId, query); });
    m_lookupTimer.start(m_services.timings.sharedPhotoLookupDebounce);
}

QCoro::Task<> StockEditor::_lookUp(int generation, QString pharmacyId, QMap<QString, QString> query)
{
    QPointer<StockEditor> self(this);
    api::Query params;
    for (const QString &key : {u"medicineName"_s, u"productType"_s, u"barcode"_s, u"strength"_s,
                               u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s})
        params.append({key, query.value(key)});
    std::exception_ptr failure;
    try {
        const QString path = u"shared-product-image"_s;
        const QJsonObject reply = co_await m_workspace.gateway().get(path, pharmacyId, params);
        if (!self || generation != m_lookupGeneration || !m_workspace.canAct() ||
            m_workspace.pharmacyId() != pharmacyId || m_picked)
            co_return;
        const QJsonValue url = reply.value(u"imageUrl"_s);
        if (url.isString() && text(u"imageUrl"_s).isEmpty()) {
            m_appliedLibraryUrl = url.toString();
            m_lines.value(u"imageUrl"_s)->setText(m_appliedLibraryUrl);
            m_status->setText(u"تم اختيار صورة معتمدة للمنتج المطابق؛ لا حاجة لرفعها مجددًا."_s);
        } else {
            m_status->setText(
                u"لا توجد صورة معتمدة مطابقة؛ يمكنك رفع صورة خاصة أو استكمال بيانات العبوة."_s);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_lookupGeneration)
        co_return;
    _lockOnAccessFailure(failure, [this](const QString &) {
        m_status->setText(u"تعذر التحقق من المكتبة الآن؛ أعد المحاولة عند الاتصال."_s);
    });
}

QCoro::Task<> StockEditor::shareImage()
{
    if (!m_row || !m_workspace.canAct())
        co_return;
    QPointer<StockEditor> self(this);
    const workspace::Action action = workspace::Action::shareProductImage;
    const QJsonObject body{{u"inventoryId"_s, m_row->value(u"id"_s)}};
    const bool ok = co_await m_workspace.mutate(action, body);
    if (!self)
        co_return;
    if (ok) {
        const QString status =
            m_workspace.lastResult() ? textOf(*m_workspace.lastResult(), u"status"_s) : QString();
        m_status->setText(editorShareStatusText(status));
    } else {
        m_status->setText(m_workspace.errorMessage().isEmpty() ? u"تعذر إرسال الصورة للمراجعة"_s
                                                               : m_workspace.errorMessage());
    }
}

// ---- the photo ----

QCoro::Task<> StockEditor::chooseImage()
{
    if (!m_workspace.canAct() || m_uploading)
        co_return;
    QPointer<StockEditor> self(this);
    const QString pharmacyId = m_workspace.pharmacyId();
    const PhotoPickResult result = co_await ProductImageActions::pickAndCompress();
    if (!self || !m_workspace.canAct() || m_workspace.pharmacyId() != pharmacyId ||
        result.cancelled)
        co_return;
    if (result.bytes) {
        m_picked = result.bytes;
        m_photoErrorLabel->clear();
        m_pickedPreview = {};
        m_pickedPreviewFailed = false;
        _decodePickedPreview();
    } else {
        m_photoErrorLabel->setText(result.error.value_or(QString()));
    }
    _updatePreview();
    _refresh();
}

QCoro::Task<> StockEditor::uploadImage()
{
    if (!m_picked || !m_workspace.canAct() || m_uploading)
        co_return;
    QPointer<StockEditor> self(this);
    m_uploading = true;
    m_photoErrorLabel->clear();
    _refresh();
    const PhotoActionResult result =
        co_await ProductImageActions::uploadCompressed(m_workspace, *m_picked);
    if (!self)
        co_return;
    m_uploading = false;
    if (result.ok && result.imageUrl) {
        m_appliedLibraryUrl.clear();
        m_lines.value(u"imageUrl"_s)->setText(*result.imageUrl);
        m_picked.reset();
        m_pickedPreview = {};
    } else {
        m_photoErrorLabel->setText(result.message);
    }
    _updatePreview();
    _refresh();
}

void StockEditor::_decodePickedPreview()
{
    if (!m_picked)
        return;
    const QByteArray bytes = *m_picked;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, bytes] {
        watcher->deleteLater();
        if (!m_picked || *m_picked != bytes)
            return;
        m_pickedPreview = watcher->result();
        m_pickedPreviewFailed = m_pickedPreview.isNull();
        _updatePreview();
    });
    watcher->setFuture(QtConcurrent::run(decodePreview, bytes));
}

void StockEditor::_updatePreview()
{
    if (!m_preview)
        return;
    const auto &theme = ui::currentTheme();
    m_preview->setToolTip({});
    const QString address =
        m_lines.value(u"imageUrl"_s) ? text(u"imageUrl"_s).trimmed() : QString();
    // A stored photo is named by its file; its address (with the access token) stays out of
    // sight, and the address field comes back once the photo is removed.
    const QString fileName = storedPhotoFileName(address);
    m_photoName->setText(fileName.isEmpty() ? QString()
                                            : u"ملف الصورة: "_s + desk::isolated(fileName));
    m_photoName->setVisible(!fileName.isEmpty() && !m_picked);
    if (QLineEdit *field = m_lines.value(u"imageUrl"_s))
        field->parentWidget()->setVisible(fileName.isEmpty());
    if (m_picked) {
        if (m_pickedPreviewFailed) {
            m_preview->setPixmap({});
            m_preview->setText(u"تعذّر عرض الصورة؛ اختر صورة سليمة"_s);
        } else if (!m_pickedPreview.isNull()) {
            m_preview->setPixmap(QPixmap::fromImage(m_pickedPreview.scaled(
                kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        return;
    }
    if (address.isEmpty()) {
        m_preview->setPixmap({});
        m_preview->setText({});
        return;
    }
    MedicineImageCache::State state = MedicineImageCache::State::Failed;
    const QImage image =
        m_cache.photo(address, kPreviewWidth, MedicineImageCache::Fit::Contain, &state);
    if (!image.isNull()) {
        m_preview->setPixmap(QPixmap::fromImage(image.scaled(
            kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else if (state == MedicineImageCache::State::Failed) {
        m_preview->setPixmap(
            ui::icons::icon(ui::icons::brokenImage, theme.onSurfaceVariant, 48).pixmap(48, 48));
        m_preview->setToolTip(u"تعذّر تحميل الصورة من هذا الرابط"_s);
    } else {
        m_preview->setPixmap({});
        m_preview->setText({});
    }
}

// ---- closing ----

void StockEditor::save()
{
    if (!m_workspace.canAct() || sending())
        return;
    const EditorFields fields = _fields();
    const auto errors = editorErrors(fields, offer());
    _showErrors(errors);
    if (!errors.isEmpty())
        return;
    submit(stockPayload(fields, m_type, offer(), m_row));
}

StockEditor::Snapshot StockEditor::_snapshot() const
{
    EditorFields fields = _fields();
    // A library photo comes and goes with the product's identity, not with the pharmacist.
    if (isLibraryPhotoUrl(fields.value(u"imageUrl"_s)))
        fields.insert(u"imageUrl"_s, QString());
    return {fields, m_type, offer(), m_picked.has_value()};
}

bool StockEditor::changed() const
{
    return _snapshot() != m_baseline;
}

void StockEditor::dismissRequested()
{
    if (closing() || sending() || !closeAllowed())
        return;
    if (!changed()) {
        dismiss();
        return;
    }
    _askToDiscard();
}

QCoro::Task<> StockEditor::_askToDiscard()
{
    if (m_asking)
        co_return;
    QPointer<StockEditor> self(this);
    QPointer<QWidget> typing = focusWidget();
    m_asking = true;
    const bool discard = co_await ui::confirm(
        this, u"تجاهل التعديلات"_s,
        u"لم تُحفظ التعديلات على هذا الصنف. هل تغلق النموذج دون حفظها؟"_s, true);
    if (!self)
        co_return;
    m_asking = false;
    if (discard && !sending()) {
        dismiss();
        co_return;
    }
    // Back to the field the pharmacist was typing in.
    activateWindow();
    if (typing)
        typing->setFocus(Qt::OtherFocusReason);
}

void StockEditor::showRefusal(const QString &message)
{
    // The item changed on the server since it was opened: offer to read it again.
    const bool stale = m_row && m_workspace.lastActionFailureCode() == u"aborted";
    m_conflict->setText(message);
    m_conflict->setAccessibleName(message);
    m_reload->setVisible(stale);
    m_conflictBanner->show();
    QAccessibleEvent said(m_conflict, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

QCoro::Task<> StockEditor::deleteItem()
{
    if (!m_row)
        co_return;
    const QString id = itemId(*m_row);
    if (id.isEmpty())
        co_return;
    QPointer<StockEditor> self(this);
    const QString name = itemNameOr(*m_row, u"الصنف"_s);
    const QString title = u"حذف الدواء من المخزون"_s;
    const QString question =
        u"هل تريد حذف «"_s + desk::isolated(name) + u"» نهائيًا من مخزون الصيدلية؟"_s;
    const bool confirmed = co_await ui::confirm(this, title, question);
    if (!confirmed || !self || !m_workspace.canAct())
        co_return;
    const QJsonValue version = m_row->value(u"updateVersion"_s);
    const bool deleted = co_await m_workspace.deleteInventory(id, version);
    if (self && deleted)
        dismiss();
}

QCoro::Task<> StockEditor::reloadRow()
{
    if (!m_row)
        co_return;
    QPointer<StockEditor> self(this);
    const QString id = itemId(*m_row);
    const QString name = itemName(*m_row);
    std::optional<QJsonObject> fresh;
    try {
        for (const QJsonObject &row :
             co_await searchInventory(m_workspace.gateway(), m_workspace.pharmacyId(), name)) {
            if (itemId(row) == id)
                fresh = row;
        }
    } catch (...) {
        if (self)
            _lockOnAccessFailure(std::current_exception(),
                                 [this](const QString &message) { m_conflict->setText(message); });
        co_return;
    }
    if (!self)
        co_return;
    if (!fresh) {
        // Many items share a name: look among the loaded rows too, newly read.
        const workspace::Resources resources{workspace::Resource::inventory};
        co_await m_workspace.refresh(resources);
        if (!self)
            co_return;
        for (const QJsonObject &row : m_workspace.inventory()) {
            if (itemId(row) == id)
                fresh = row;
        }
    }
    if (!fresh) {
        m_conflict->setText(u"لم يعد هذا الصنف موجودًا في المخزون."_s);
        m_save->setEnabled(false);
        co_return;
    }
    m_row = fresh;
    m_type = editorInitialType(*fresh);
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(m_type)));
    m_offerSwitch->setChecked(isTrue(*fresh, u"hasOffer"_s));
    _fill(editorInitialFields(*fresh));
    m_baseline = _snapshot();
    _showErrors({});
    m_conflict->setText(u"تم تحميل آخر نسخة من الصنف؛ راجع التعديلات ثم احفظ."_s);
    _refresh();
}

// ---- the entry point ----

QCoro::Task<> inventoryDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                              const platform::Services &services, std::optional<QJsonObject> row,
                              QJsonObject seed)
{
    // The editor sends its own save and stays open with the form on any refusal.
    auto *editor = new StockEditor(workspace, services, std::move(row), std::move(seed),
                                   context ? context->window() : nullptr);
    editor->setSender(dialogs::actionSender(workspace, workspace::Action::inventory));
    co_await ui::businessDialog(context, editor);
}

} // namespace selvaro::inventory
