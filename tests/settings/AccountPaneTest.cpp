/*
 * Drives an AccountPane through a fake account the way a user would, then checks which stage
 * section it shows, the calls it makes, its errors, the recovery-key sheet and where the keyboard
 * focus goes. The fixture builds the pane on first use and adds it as the second tab of a
 * QTabWidget, so Tab can leave the pane for the tab bar and come back. Helpers find widgets by
 * object name and either set text directly or press keys into whatever holds the focus. They run
 * the event loop after each click or key, because the pane starts its actions on the next turn.
 * Tests change the fake's stage or flags between steps and then read the pane's widgets.
 */
#include "settings/AccountPane.h"
#include "settings/DeleteAccountSection.h"
#include "settings/PassphraseSection.h"
#include "settings/ReadySection.h"
#include "settings/RecoveryKeySheet.h"
#include "settings/SignInSection.h"

#include "app/FakeAccount.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// gtest looks up PrintTo for a value's type when it prints a failed comparison, so QStrings show
// as quoted UTF-8 text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ferrow::test {
namespace {

// Members are destroyed in reverse order, so m_pane goes before m_window and the tab widget no
// longer holds the pane when the window is destroyed.
class AccountPaneTest : public ::testing::Test {
protected:
    // The pane as the Settings window holds it: a tab after another one.
    AccountPane &pane()
    {
        // Runs on the first call of a test, and again after a test resets m_pane to build a fresh
        // pane.
        if (!m_pane) {
            // The copy callback only collects into `copied`, so the recovery-key test can check
            // what was copied without a clipboard.
            m_pane = std::make_unique<AccountPane>(account, [this](const QString &text) { copied.append(text); });
            // The filler tab is added only once, so a rebuilt pane still sits after it and Tab
            // from the tab bar still enters the pane.
            if (m_window.count() == 0)
                m_window.addTab(new QWidget, QStringLiteral("General"));
            m_window.addTab(m_pane.get(), QStringLiteral("Account"));
            m_window.setCurrentWidget(m_pane.get());
            m_window.resize(500, 500);
            // Without show(), isVisible and focus would be false for every widget, whichever tab
            // is current.
            m_window.show();
        }
        return *m_pane;
    }
    // The widget the keyboard's keys go to: the open dialog's focus, else the window's.
    QWidget *focused()
    {
        // While a modal dialog such as the deletion question is open, keys go to its focus and not
        // to the window's.
        QWidget *modal = QApplication::activeModalWidget();
        return modal ? modal->focusWidget() : m_window.focusWidget();
    }
    // Presses keys as a user does, each to whatever holds the focus at that moment.
    void press(const QList<int> &keys)
    {
        for (int key : keys)
            pressOne(Qt::Key(key));
    }
    void typeText(const QString &text)
    {
        // Each character is a separate key click to the focus of that moment, so a space typed
        // while a button holds the focus presses that button.
        for (QChar c : text)
            pressOne(c.toLatin1());
    }
    // A key (Qt::Key) or a character to whatever holds the focus.
    template <typename Key>
    void pressOne(Key key)
    {
        QWidget *target = focused();
        // An ASSERT in a helper returns only from the helper; the calling loop and test go on with
        // the failure recorded.
        ASSERT_NE(target, nullptr) << "no focus for " << key;
        QTest::keyClick(target, key);
        QCoreApplication::processEvents(); // actions start on the next turn
    }
    void showActive()
    {
        pane();
        // Key events reach the focus widget, and a focus ring is drawn, only in the active window;
        // the wait covers the window system's delay.
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    // The stops Tab visits from the focus until it leaves the pane, each seen by `atStop`.
    QStringList tabWalk(const std::function<void(QWidget *)> &atStop = {})
    {
        QStringList visited;
        // The cap of 12 stops ends the walk if focus cycles inside the pane; the walk otherwise
        // ends once focus is outside the pane, normally on the tab bar.
        for (int i = 0; i < 12 && pane().isAncestorOf(focused()); ++i) {
            // The name is taken before Tab is pressed, so the first entry is the stop the walk
            // started on.
            visited << focusName();
            if (atStop)
                atStop(focused());
            press({Qt::Key_Tab});
        }
        return visited;
    }
    // Whether two looks of a widget differ along its edges, where a focus ring is drawn (a
    // text caret alone does not count).
    static bool edgesDiffer(const QImage &one, const QImage &other)
    {
        // Only a band 3 pixels wide is compared: for a 100×30 image, pixels with x < 3, x ≥ 97, y
        // < 3 or y ≥ 27. A caret blinking inside the field is outside that band.
        constexpr int kEdge = 3;
        // Images of different sizes count as differing without a pixel comparison.
        if (one.size() != other.size())
            return true;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x) {
                const bool onEdge = x < kEdge || y < kEdge || x >= one.width() - kEdge || y >= one.height() - kEdge;
                if (onEdge && one.pixel(x, y) != other.pixel(x, y))
                    return true;
            }
        }
        return false;
    }
    QString focusName()
    {
        QWidget *widget = focused();
        // A missing focus reads as "(none)" in failure messages instead of dereferencing null.
        return widget ? widget->objectName() : QStringLiteral("(none)");
    }
    template <typename T = QWidget>
    T *child(const char *name)
    {
        // Searches every level below the pane by object name; the result is null for an unknown
        // name or the wrong type, and most callers dereference it directly.
        return pane().findChild<T *>(QLatin1String(name));
    }
    // setText changes the text without key events or focus changes; the pane still sees
    // textChanged, which is what enables or disables its buttons.
    void type(const char *field, const QString &text) { child<QLineEdit>(field)->setText(text); }
    void click(const char *button)
    {
        QPushButton *target = child<QPushButton>(button);
        ASSERT_NE(target, nullptr) << button;
        target->click();
        // The click only queues the action; the processEvents call lets it run before the test
        // reads the result.
        QCoreApplication::processEvents(); // the action starts on the next turn
    }
    QString error()
    {
        QWidget *row = child("errorRow");
        // isVisibleTo(&pane()) judges the row against the pane, so this also works while the pane
        // itself is hidden; a hidden row gives an empty string.
        return row->isVisibleTo(&pane()) ? row->findChild<QLabel *>(QStringLiteral("text"))->text() : QString();
    }
    template <typename Section>
    Section *section()
    {
        // The cast gives null when the pane shows another stage, which is how tests check the
        // current stage.
        return qobject_cast<Section *>(pane().stageSection());
    }
    void signInToPassphrase()
    {
        // Uses the fake's correct password, so sign-in moves on to the passphrase stage.
        type("email", QStringLiteral("ada@example.org"));
        type("password", account.password);
        click("primary");
        ASSERT_NE(section<PassphraseSection>(), nullptr);
    }

    // Records every call the pane makes as a string in `calls`, and its setters let tests push
    // stage and state changes directly.
    FakeAccount account;
    QStringList copied;
    QTabWidget m_window;
    std::unique_ptr<AccountPane> m_pane;
};

TEST_F(AccountPaneTest, SignInSendsTheTextsAsTypedAndMovesToThePassphrase)
{
    ASSERT_NE(section<SignInSection>(), nullptr);
    EXPECT_FALSE(child("deleteAccount")->isVisibleTo(&pane()));
    // The spaces around the address are kept on purpose, to see whether the pane trims them.
    type("email", QStringLiteral(" ada@example.org "));
    // Five characters, one short of the sign-in minimum, so the primary button must stay disabled.
    type("password", QStringLiteral("12345"));
    EXPECT_FALSE(child("primary")->isEnabled());
    type("password", account.password);
    EXPECT_TRUE(child("primary")->isEnabled());
    click("primary");
    // The doubled spaces are the email's own leading and trailing spaces, so the pane passes the
    // email on exactly as typed.
    EXPECT_EQ(account.calls, QStringList{QStringLiteral("signIn  ada@example.org  hunter22")});
    EXPECT_NE(section<PassphraseSection>(), nullptr);
    // "Delete Account…" appears only once there is a signed-in account.
    EXPECT_TRUE(child("deleteAccount")->isVisibleTo(&pane()));
}

TEST_F(AccountPaneTest, AFailedSignInEmptiesOnlyThePasswordAndShowsTheMessageAsPlainText)
{
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("wrong password"));
    click("primary");
    EXPECT_EQ(child<QLineEdit>("password")->text(), QString());
    EXPECT_EQ(child<QLineEdit>("email")->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(error(), QStringLiteral("Invalid login credentials"));
    // Plain text keeps markup in a server message from being rendered.
    EXPECT_EQ(child("errorRow")->findChild<QLabel *>(QStringLiteral("text"))->textFormat(), Qt::PlainText);
}

TEST_F(AccountPaneTest, CreatingAnAccountWithTheConfirmationPendingKeepsTheModeAndSaysSo)
{
    // With this set, sign-up fails with this message and the stage does not change.
    account.signUpError = QStringLiteral("Check your inbox to confirm your email address, then sign in.");
    click("switchMode");
    EXPECT_EQ(section<SignInSection>()->header(), QStringLiteral("Create an account"));
    // Create mode hides the reset link and shows the consent text.
    EXPECT_FALSE(child("forgot")->isVisibleTo(&pane()));
    EXPECT_TRUE(child("consent")->isVisibleTo(&pane()));
    type("email", QStringLiteral("ada@example.org"));
    // Exactly six characters, the sign-in minimum.
    type("password", QStringLiteral("sixsix"));
    click("primary");
    EXPECT_EQ(account.calls, QStringList{QStringLiteral("signUp ada@example.org sixsix")});
    EXPECT_TRUE(section<SignInSection>()->isCreatingAccount());
    EXPECT_EQ(error(), *account.signUpError);
    // As with a failed sign-in, only the password is emptied.
    EXPECT_EQ(child<QLineEdit>("password")->text(), QString());
}

TEST_F(AccountPaneTest, APasswordResetConfirmationStaysThroughALaterFailure)
{
    type("email", QStringLiteral("ada@example.org"));
    click("forgot");
    EXPECT_TRUE(child("resetNote")->isVisibleTo(&pane()));
    EXPECT_TRUE(child("resetNote")->findChild<QLabel *>(QStringLiteral("text"))->text().startsWith(
        QStringLiteral("If ada@example.org has an account, a reset link is on its way.")));

    // The next reset request fails with an error, and the empty email below is what it is asked to
    // reset.
    account.resetSucceeds = false;
    type("email", QString());
    click("forgot");
    // The earlier successful address is kept through the later failure.
    EXPECT_EQ(*section<SignInSection>()->resetSentTo(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(error(), QStringLiteral("Enter the email address you signed up with."));
    click("switchMode");
    // Switching modes twice still leaves the note visible.
    EXPECT_TRUE(child("resetNote")->isVisibleTo(&pane()));
}

TEST_F(AccountPaneTest, ReturnInTheFieldsStartsNothing)
{
    type("email", QStringLiteral("ada@example.org"));
    type("password", account.password);
    // Keys go straight to each field here, with both fields filled, so an enabled primary button
    // would make Return a real test.
    QTest::keyClick(child("password"), Qt::Key_Return);
    QTest::keyClick(child("email"), Qt::Key_Return);
    signInToPassphrase();
    // The sign-in in signInToPassphrase is itself a call; clearing leaves only calls the Return
    // key could cause.
    account.calls.clear();
    type("passphrase", account.passphrase);
    type("confirmation", account.passphrase);
    QTest::keyClick(child("confirmation"), Qt::Key_Return);
    // Gives any action started by Return its turn before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(account.calls.isEmpty());
}

TEST_F(AccountPaneTest, ANewPassphraseShowsTheRecoveryKeyOnceUntilDone)
{
    signInToPassphrase();
    type("passphrase", account.passphrase);
    type("confirmation", account.passphrase);
    click("passphraseSubmit");
    // "new" marks the create-passphrase path, the only path on which the fake publishes a recovery
    // key.
    EXPECT_EQ(account.calls.last(), QStringLiteral("usePassphrase correct horse new"));
    EXPECT_NE(section<ReadySection>(), nullptr);
    RecoveryKeySheet *sheet = pane().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("key"))->text(), account.recoveryKey);

    auto *done = sheet->findChild<QPushButton *>(QStringLiteral("done"));
    auto *confirmed = sheet->findChild<QCheckBox *>(QStringLiteral("confirmed"));
    sheet->findChild<QPushButton *>(QStringLiteral("copy"))->click();
    // Copy goes through the callback given to the pane, not the clipboard.
    EXPECT_EQ(copied, QStringList{account.recoveryKey});
    EXPECT_FALSE(done->isEnabled());
    // Escape must not dismiss the sheet before the user confirms saving the key.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    confirmed->click();
    EXPECT_TRUE(done->isEnabled());
    // Unchecking disables "Done" again; it follows the check box both ways.
    confirmed->click();
    EXPECT_FALSE(done->isEnabled());
    confirmed->click();
    done->click();
    // Done clears the key on the account, and the pane drops its sheet in response.
    EXPECT_EQ(account.recoveryKeyToShow(), std::nullopt);
    EXPECT_EQ(pane().sheet(), nullptr);
}

TEST_F(AccountPaneTest, ADifferentKeyPresentsAFreshSheet)
{
    account.setRecoveryKeyToShow(QString(52, QLatin1Char('A')));
    // A QPointer reads as null if the first sheet is deleted, instead of dangling.
    QPointer<RecoveryKeySheet> first = pane().sheet();
    ASSERT_TRUE(first);
    first->findChild<QCheckBox *>(QStringLiteral("confirmed"))->click();
    account.setRecoveryKeyToShow(QString(52, QLatin1Char('B')));
    ASSERT_NE(pane().sheet(), nullptr);
    EXPECT_NE(pane().sheet(), first.data());
    // The replacement starts unchecked although the first sheet was checked, so a confirmation
    // never carries over to another key.
    EXPECT_FALSE(pane().sheet()->findChild<QCheckBox *>(QStringLiteral("confirmed"))->isChecked());
}

TEST_F(AccountPaneTest, AKeyPublishedWhileThePaneIsHiddenIsShownWithThePane)
{
    pane().hide();
    // The key arrives while the pane is hidden, so no sheet may open until the pane is shown.
    account.setRecoveryKeyToShow(account.recoveryKey);
    EXPECT_EQ(pane().sheet(), nullptr);
    pane().show();
    ASSERT_NE(pane().sheet(), nullptr);
}

TEST_F(AccountPaneTest, AWrongExistingPassphraseEmptiesBothFields)
{
    signInToPassphrase();
    child<QPushButton>("existingPassphrase")->click();
    EXPECT_EQ(section<PassphraseSection>()->header(), QStringLiteral("Enter your passphrase"));
    // Unlocking an existing passphrase needs no confirmation field.
    EXPECT_FALSE(child("confirmation")->isVisibleTo(&pane()));
    type("passphrase", QStringLiteral("not the passphrase"));
    EXPECT_EQ(child<QPushButton>("passphraseSubmit")->text(), QStringLiteral("Unlock"));
    click("passphraseSubmit");
    EXPECT_EQ(account.calls.last(), QStringLiteral("usePassphrase not the passphrase existing"));
    EXPECT_EQ(error(), QStringLiteral("That passphrase does not unlock this account."));
    // Only the field is emptied; the form stays on the existing-passphrase stage.
    EXPECT_EQ(child<QLineEdit>("passphrase")->text(), QString());
    EXPECT_NE(section<PassphraseSection>(), nullptr);
}

TEST_F(AccountPaneTest, SwitchingFormsKeepsTheTextsAndAFailedRecoveryKeepsTheKey)
{
    signInToPassphrase();
    type("passphrase", QStringLiteral("first try"));
    type("confirmation", QStringLiteral("first try"));
    child<QPushButton>("existingPassphrase")->click();
    click("useRecoveryKey");
    EXPECT_EQ(section<PassphraseSection>()->header(), QStringLiteral("Recovery key"));
    // 52 characters pass the length rule, but the last one differs from the fake's key, so the
    // call is made and fails.
    const QString typo = QString(51, QLatin1Char('A')) + QLatin1Char('Z');
    child<QPlainTextEdit>("recoveryKey")->setPlainText(typo);
    click("recoverySubmit");
    EXPECT_EQ(account.calls.last(), QStringLiteral("useRecoveryKey ") + typo);
    // A failed recovery keeps the key as typed, so a typo can be corrected instead of retyped.
    EXPECT_EQ(child<QPlainTextEdit>("recoveryKey")->toPlainText(), typo);

    click("usePassphrase");
    child<QPushButton>("newPassphrase")->click();
    // The new-passphrase texts typed before the form switches are back after switching through two
    // other forms.
    EXPECT_EQ(child<QLineEdit>("passphrase")->text(), QStringLiteral("first try"));
    EXPECT_EQ(child<QLineEdit>("confirmation")->text(), QStringLiteral("first try"));

    click("useRecoveryKey");
    child<QPlainTextEdit>("recoveryKey")->setPlainText(account.recoveryKey);
    click("recoverySubmit");
    EXPECT_NE(section<ReadySection>(), nullptr);
}

TEST_F(AccountPaneTest, SigningOutShowsAFreshSignInSection)
{
    signInToPassphrase();
    // Moves straight to ready without a passphrase, as a controller would on its own.
    account.setStage(Account::Stage::ready);
    click("signOut");
    EXPECT_EQ(account.calls.last(), QStringLiteral("signOut"));
    ASSERT_NE(section<SignInSection>(), nullptr);
    // The new sign-in section does not carry over the email used before.
    EXPECT_EQ(child<QLineEdit>("email")->text(), QString());
    EXPECT_FALSE(section<SignInSection>()->isCreatingAccount());
    EXPECT_FALSE(child("deleteAccount")->isVisibleTo(&pane()));
}

// Focus stayed on the tab bar after a stage change, and Tab reached "Delete Account…"
// before the passphrase fields (issue 17).
TEST_F(AccountPaneTest, ANewStageTakesTheKeysInItsFirstFieldAndTabFollowsTheLayout)
{
    // Focus checks need the window active.
    pane().activateWindow();
    signInToPassphrase();
    QWidget *first = child("passphrase");
    ASSERT_NE(first, nullptr);
    // After the stage change, the focus is in the new section's first field, not on the tab bar.
    EXPECT_EQ(pane().window()->focusWidget(), first);

    // The chain from the pane itself, as Tab walks it from the tab bar.
    QStringList order;
    // Walks the whole window's focus chain once around, from the pane back to it, keeping only
    // named widgets that accept Tab.
    QWidget *stop = &pane();
    do {
        if ((stop->focusPolicy() & Qt::TabFocus) && !stop->objectName().isEmpty())
            order << stop->objectName();
        stop = stop->nextInFocusChain();
    } while (stop != &pane());
    const qsizetype remove = order.indexOf(QStringLiteral("deleteAccount"));
    // On failure, prints the whole order collected.
    ASSERT_GE(remove, 0) << order.join(u' ').toStdString();
    for (const char *name : {"passphrase", "confirmation", "passphraseSubmit"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(order.indexOf(QLatin1String(name)), 0);
        EXPECT_LT(order.indexOf(QLatin1String(name)), remove);
    }

    account.setStage(Account::Stage::signedOut);
    // Going back to signed out moves the focus into the email field in the same way.
    EXPECT_EQ(pane().window()->focusWidget(), child("email"));
}

// Issue 22: on a second device, "Existing passphrase" then Tab put the keys on the
// recovery-key link; the spaces of "correct horse battery staple" followed it to the
// recovery form, from there to "Delete Account…", and opened its question. The user meant
// to type a passphrase: the account stays, and the text is typed somewhere harmless.
TEST_F(AccountPaneTest, TypingAPassphraseWithSpacesNeverReachesDeleteAccount)
{
    showActive();
    signInToPassphrase();
    int asked = 0;
    // Replaces the question with a counter; it answers yes, so a deletion reached by keys would go
    // ahead.
    pane().findChild<DeleteAccountSection *>()->setConfirmation([&](QWidget *) {
        ++asked;
        return true; // the user would go on to confirm it
    });
    // A mouse click gives the button the focus, as a user's click would.
    QTest::mouseClick(child("existingPassphrase"), Qt::LeftButton);
    // From here on, every key goes to whatever holds the focus, as it would for the user.
    press({Qt::Key_Tab});
    typeText(QStringLiteral("correct horse battery staple"));
    // Tab and two Spaces press whatever holds the focus after the Tab.
    press({Qt::Key_Tab, Qt::Key_Space, Qt::Key_Space});
    typeText(QStringLiteral(" again "));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(account.callCount(u"deleteAccount"), 0);
    // The account is still waiting for a passphrase, so nothing deleted or changed it.
    EXPECT_EQ(account.stage(), Account::Stage::needsPassphrase);
}

// Issue 22: in every stage and mode, Tab visits the text fields first and then the rest as
// laid out, "Delete Account…" last; a mode switch puts the keys in its first field; and every
// stop shows that it holds the keys.
TEST_F(AccountPaneTest, TabVisitsTheTextFieldsFirstThenTheLayoutInEveryStageAndMode)
{
    showActive();
    // Unlike click(), a mouse click also moves the focus to the widget, which these steps rely on.
    const auto clickOn = [&](const char *name) {
        QTest::mouseClick(child(name), Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    // Each step brings the pane into a stage or mode from where the previous step left it, so the
    // steps must run in this order.
    const struct Step {
        const char *name;
        std::function<void()> reach;
        QStringList order;
    } steps[] = {
        {"sign in, from the tab bar the pane opened with",
         [&] {
             // Both fields are filled first so the primary button is enabled and counts as a Tab
             // stop.
             type("email", QStringLiteral("ada@example.org"));
             type("password", account.password);
             // The pane was opened from its tab, so the focus starts on the tab bar.
             ASSERT_EQ(focused(), m_window.tabBar());
             press({Qt::Key_Tab});
         },
         {"email", "password", "primary", "switchMode", "forgot"}},
        {"create an account", [&] { clickOn("switchMode"); }, {"email", "password", "primary", "switchMode"}},
        {"sign in again", [&] { clickOn("switchMode"); }, {"email", "password", "primary", "switchMode", "forgot"}},
        {"new passphrase",
         [&] {
             clickOn("primary");
             // As with sign-in, the fields are filled so the submit button is enabled.
             type("passphrase", account.passphrase);
             type("confirmation", account.passphrase);
         },
         {"passphrase", "confirmation", "newPassphrase", "passphraseSubmit", "useRecoveryKey", "deleteAccount"}},
        {"existing passphrase", [&] { clickOn("existingPassphrase"); },
         {"passphrase", "existingPassphrase", "passphraseSubmit", "useRecoveryKey", "deleteAccount"}},
        {"recovery key",
         [&] {
             clickOn("useRecoveryKey");
             child<QPlainTextEdit>("recoveryKey")->setPlainText(account.recoveryKey);
         },
         {"recoveryKey", "recoverySubmit", "usePassphrase", "deleteAccount"}},
        {"passphrase again", [&] { clickOn("usePassphrase"); },
         {"passphrase", "existingPassphrase", "passphraseSubmit", "useRecoveryKey", "deleteAccount"}},
        {"ready", [&] { account.setStage(Account::Stage::ready); }, {"syncNow", "signOut", "deleteAccount"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.reach();
        // The focus must already be on the first stop after the step, without any Tab.
        EXPECT_EQ(focusName(), step.order.first()) << "where the keys go";
        // Tab through the pane to the tab bar, then once more back into the pane.
        QMap<QString, QImage> focusedLook;
        const QStringList visited =
            tabWalk([&](QWidget *stop) { focusedLook[stop->objectName()] = stop->grab().toImage(); });
        EXPECT_EQ(visited, step.order);
        EXPECT_EQ(focused(), m_window.tabBar());
        for (const QString &name : visited) {
            QWidget *stop = child(name.toLatin1().constData());
            // Grabbed again after the focus has left; a change along the edges shows that a focus
            // ring was drawn.
            EXPECT_TRUE(edgesDiffer(stop->grab().toImage(), focusedLook[name]))
                << "no focus ring on " << name.toStdString();
        }
        // One more Tab from the tab bar must land on the first stop again.
        press({Qt::Key_Tab});
        EXPECT_EQ(focusName(), step.order.first()) << "from the tab bar";
    }
}

// Issue 22: a pane made while signed in, before it joined the Settings window (the second
// device after a restart), went from the tab bar to "Delete Account…" first.
TEST_F(AccountPaneTest, APaneMadeSignedInTabsFromTheTabBarToItsFieldsFirst)
{
    const struct {
        Account::Stage stage;
        QStringList order;
    } rows[] = {
        {Account::Stage::needsPassphrase,
         {"passphrase", "confirmation", "newPassphrase", "useRecoveryKey", "deleteAccount"}},
        {Account::Stage::ready, {"syncNow", "signOut", "deleteAccount"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.order.first().toStdString());
        account.setStage(row.stage);
        // Builds the pane with the stage already set, before it joins the window.
        m_pane.reset();
        showActive();
        // Puts the focus on the tab bar by hand, since the new pane may not have moved it there.
        m_window.tabBar()->setFocus(Qt::MouseFocusReason);
        press({Qt::Key_Tab});
        EXPECT_EQ(tabWalk(), row.order);
    }
}

// Issue 22: the deletion question must not be answered by the next Space or Return.
TEST_F(AccountPaneTest, TheDeletionQuestionOpensWithCancelHoldingTheKeys)
{
    showActive();
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        QString holder;
        // The zero-delay timer fires inside the dialog's own event loop, after the dialog has
        // opened, because confirmWithAlert blocks until it is answered.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            auto *button = qobject_cast<QPushButton *>(box->focusWidget());
            // Records the text of the focused button, or "(none)".
            holder = button ? button->text() : QStringLiteral("(none)");
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
        });
        // False means the key answered with the focused Cancel button.
        EXPECT_FALSE(DeleteAccountSection::confirmWithAlert(&pane()));
        EXPECT_EQ(holder, QStringLiteral("Cancel"));
    }
}

TEST_F(AccountPaneTest, DeletingTheAccountNeedsTheConfirmation)
{
    account.setStage(Account::Stage::ready);
    bool answer = false;
    int asked = 0;
    pane().findChild<DeleteAccountSection *>()->setConfirmation([&](QWidget *) {
        ++asked;
        return answer;
    });
    // Declining the question makes no call.
    click("deleteAccount");
    EXPECT_TRUE(account.calls.isEmpty());

    account.deleteFails = true;
    answer = true;
    click("deleteAccount");
    // A failed deletion shows its error and keeps the ready stage.
    EXPECT_EQ(error(), QStringLiteral("Could not reach the server: offline"));
    EXPECT_NE(section<ReadySection>(), nullptr);

    account.deleteFails = false;
    click("deleteAccount");
    // The question is asked on every click, the declined one included: three in all.
    EXPECT_EQ(asked, 3);
    // Two calls, since the first click was declined.
    EXPECT_EQ(account.calls, (QStringList{QStringLiteral("deleteAccount"), QStringLiteral("deleteAccount")}));
    EXPECT_NE(section<SignInSection>(), nullptr);
}

TEST_F(AccountPaneTest, TheSignedInSectionFollowsTheControllersState)
{
    account.setStage(Account::Stage::ready);
    // Neither label shows before the account has an email and a sync time.
    EXPECT_FALSE(child("signedInAs")->isVisibleTo(&pane()));
    EXPECT_FALSE(child("lastSynced")->isVisibleTo(&pane()));
    // The markup in the address is for checking that it is shown literally.
    account.setEmail(QStringLiteral("<b>ada</b>@example.org"));
    account.setSyncState(SyncState::idle());
    account.setLive(true);
    account.setLastSyncedAt(Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 12), QTime(21, 5, 9), Qt::UTC)));
    EXPECT_EQ(child<QLabel>("signedInAs")->text(), QStringLiteral("<b>ada</b>@example.org"));
    EXPECT_EQ(child<QLabel>("signedInAs")->textFormat(), Qt::PlainText);
    // Matches AccountRules::syncStatusText for idle and live.
    EXPECT_EQ(child<QLabel>("syncStatus")->text(), QStringLiteral("Up to date, live"));
    EXPECT_EQ(child<QLabel>("lastSynced")->text(), QStringLiteral("21:05:09"));
    account.setSyncState(SyncState::failed(QStringLiteral("Sync failed: offline")));
    // A failed state shows its own message as the status.
    EXPECT_EQ(child<QLabel>("syncStatus")->text(), QStringLiteral("Sync failed: offline"));
    click("syncNow");
    EXPECT_EQ(account.calls, QStringList{QStringLiteral("sync")});
}

TEST_F(AccountPaneTest, WhileBusyTheFormIsDisabledButAnOpenSheetIsNot)
{
    account.setStage(Account::Stage::ready);
    account.setRecoveryKeyToShow(account.recoveryKey);
    // An earlier error makes errorRow present, so its disabled state can be checked.
    account.setErrorMessage(QStringLiteral("earlier failure"));
    account.setBusy(true);
    EXPECT_TRUE(pane().isBusyShown());
    EXPECT_FALSE(child("deleteAccount")->isEnabled());
    EXPECT_FALSE(child("errorRow")->isEnabled());
    // The sheet stays usable while busy, so the key can still be confirmed.
    EXPECT_TRUE(pane().sheet()->findChild<QCheckBox *>(QStringLiteral("confirmed"))->isEnabled());
    account.setBusy(false);
    EXPECT_FALSE(pane().isBusyShown());
    EXPECT_TRUE(child("deleteAccount")->isEnabled());
}

TEST_F(AccountPaneTest, AnActionEndingAfterThePaneIsGoneTouchesNothing)
{
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("wrong password"));
    // The fake holds this call until release(), so the pane can be destroyed while the action is
    // running.
    account.holdNextCall = true;
    click("primary");
    ASSERT_EQ(account.calls.size(), 1);
    ASSERT_TRUE(account.busy()) << "still held when the pane goes";
    // The pane goes while the action still holds the account busy.
    m_pane.reset();
    account.release();
    QCoreApplication::processEvents();
    // The action completed on the account alone; reaching this line without a crash shows the
    // destroyed pane was not touched.
    EXPECT_EQ(account.errorMessage(), QStringLiteral("Invalid login credentials"));
}

TEST_F(AccountPaneTest, LeavingThePaneForgetsTypedSecrets)
{
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("half typed"));
    // Hiding the pane empties the password but keeps the email.
    pane().hide();
    EXPECT_EQ(child<QLineEdit>("password")->text(), QString());
    EXPECT_EQ(child<QLineEdit>("email")->text(), QStringLiteral("ada@example.org"));

    pane().show();
    signInToPassphrase();
    type("passphrase", QStringLiteral("half typed"));
    type("confirmation", QStringLiteral("half"));
    pane().hide();
    EXPECT_EQ(child<QLineEdit>("passphrase")->text(), QString());
    // Both passphrase fields are emptied, the matching and the unmatched text alike.
    EXPECT_EQ(child<QLineEdit>("confirmation")->text(), QString());
}

} // namespace
} // namespace ferrow::test
