#pragma once

#include "app/HistoryStorage.h"
#include "store/RetentionPolicy.h"

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QLabel;
class QSpinBox;

namespace ferrow {

class FormSection;
class SettingsStore;

// The History tab: the retention rule, applied on every change, the history's size and
// "Clear History". The rule is edited as three screen values (rule, item limit, day
// limit) so each limit survives while another rule is chosen. Main thread; the settings
// and the storage outlive it.
class HistoryPane : public QWidget {
    Q_OBJECT
public:
    enum class Mode { count, days, unlimited };
    static constexpr std::array<Mode, 3> kModes{Mode::count, Mode::days, Mode::unlimited};
    static QString title(Mode mode);

    struct Screen {
        Mode mode = Mode::count;
        qint64 countLimit = 10000;
        qint64 dayLimit = 30;
        friend bool operator==(const Screen &, const Screen &) = default;
    };
    static constexpr int kCountMin = 50, kCountMax = 100000, kCountStep = 50;
    static constexpr int kDayMin = 1, kDayMax = 365;

    // The screen values after loading `stored` over `current`: the stored rule's limit
    // replaces its own field only.
    static Screen loaded(Screen current, const RetentionPolicy &stored);
    static RetentionPolicy policy(const Screen &screen);
    // An item limit the user set, on the stepper's step: the nearest multiple of 50 (half
    // way goes up), and never below the smallest.
    static qint64 onCountStep(qint64 value);

    // Asks before clearing; true goes ahead. Tests replace it.
    using Confirmation = std::function<bool(QWidget *parent)>;

    HistoryPane(SettingsStore &settings, HistoryStorage &storage, QWidget *parent = nullptr);

    const Screen &screen() const { return m_screen; }
    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }

    void loadFromSettings();
    void save();
    void clearHistory();
    // Asks the storage to count the clips and the blob folder's bytes; the labels keep the
    // last figures until the new ones arrive.
    void refreshStorage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    FormSection *retentionSection();
    FormSection *storageSection();
    void showScreen();
    void userChanged();
    void scheduleRefresh();
    void showStorage(const HistoryStorage::Figures &figures);

    SettingsStore &m_settings;
    HistoryStorage &m_storage;
    Screen m_screen;
    Confirmation m_confirm;
    QButtonGroup *m_modes = nullptr;
    QSpinBox *m_count = nullptr;
    QSpinBox *m_days = nullptr;
    QLabel *m_itemCount = nullptr;
    QLabel *m_blobBytes = nullptr;
    bool m_refreshPending = false;
};

} // namespace ferrow
