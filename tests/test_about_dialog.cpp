// SPDX-License-Identifier: MIT
#include "layout_check.h"
#include "main_window_fixture.h"
#include "qt/about_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <tuple>

namespace {

// The main window beside the About box, as the program creates them, with the
// browser replaced by a record of the addresses asked for.
class AboutBoxTest : public MainWindowFixture {
protected:
    // Declared before the box and so destroyed after it: the box's opener writes here.
    std::vector<QUrl> opened;
    std::unique_ptr<AboutDialog> box;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The opener is handed over at construction and captures this fixture, so the box must not
        // outlive it.
        box = std::make_unique<AboutDialog>([this](const QUrl& address) { opened.push_back(address); });
        // The test makes this connection itself: the window only announces the request, and
        // without this line its command would not reach the box. Qt drops the connection when
        // either end is destroyed.
        QObject::connect(window.get(), &MainWindow::aboutRequested, box.get(), &AboutDialog::showAndRaise);
    }

    void TearDown() override
    {
        // The box goes before the base takes down the window, the reverse of SetUp.
        box.reset();
        MainWindowFixture::TearDown();
    }

    // Looks a control up in the box by its name and type, so the tests need no access to the
    // dialog's members.
    template <class Control>
    Control* InBox(const char* name) const
    {
        return FindControl<Control>(*box, name);
    }

    // These accessors search anew at each call and hold no pointer, so they work only between
    // SetUp and TearDown, while the box exists.
    QLabel* gatewayLink() const { return InBox<QLabel>("gatewayLink"); }
    QLabel* siteLink() const { return InBox<QLabel>("siteLink"); }
    QLabel* descriptionLine1() const { return InBox<QLabel>("descriptionLine1"); }
    QLabel* descriptionLine2() const { return InBox<QLabel>("descriptionLine2"); }
    QLabel* versionLabel() const { return InBox<QLabel>("versionLabel"); }
    QPushButton* okButton() const { return InBox<QPushButton>("okButton"); }

    void ShowAndWait()
    {
        // Showing returns before the window system has drawn anything; input sent to the window
        // has to wait until it is exposed.
        box->showAndRaise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }

    // The point of a control in its window, for input that takes the platform's road.
    static QPoint InWindow(QWidget* control) { return control->mapTo(control->window(), control->rect().center()); }

    static QWidgetList VisibleWindows()
    {
        // Counts what the user would see: a closed box still exists as a top-level widget but is
        // hidden.
        QWidgetList shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                shown << widget;
        return shown;
    }
};

TEST_F(AboutBoxTest, ControlsHaveTheirPlacesSizesAndTexts)
{
    QFrame* panel = InBox<QFrame>("panel");
    // Each row gives a name for messages, the control, its parent, its place and size in that
    // parent, and its text; the panel has none.
    const ControlCase cases[] = {
        {"panel", panel, box.get(), {8, 8, 273, 161}, {}},
        {"OK", okButton(), box.get(), {105, 180, 75, 25}, "OK"},
    };
    ExpectLayout(cases);
    // The labels keep their places and follow their texts, so that no text is cut.
    const std::tuple<QLabel*, QPoint, QString> labels[] = {
        {descriptionLine1(), {8, 8}, "Бесплатная программа для работы с цифровыми"},
        {descriptionLine2(), {40, 24}, "термометрами DS18B20 при помощи"},
        {gatewayLink(), {72, 40}, "шлюза Brindax"},
        {versionLabel(), {104, 112}, "Версия: 1.0"},
        // The site's address is a build setting: its link stays centred on the panel.
        {siteLink(), {(panel->width() - siteLink()->width()) / 2, 88}, EXPECTED_SITE_ADDRESS},
    };
    // The site link's expected x is worked out from its own width, as the address may differ
    // between builds. Whole-number division rounds down: a link 100 wide in the panel of 273 is
    // expected at 86. The centring check further down allows the pixel lost by this, since 2 * 86
    // + 100 - 273 is -1.
    for (const auto& [label, position, text] : labels) {
        SCOPED_TRACE(text.toStdString());
        // Positions count from the parent, so they mean what the table says only if the panel is
        // the parent.
        EXPECT_EQ(label->parentWidget(), panel);
        EXPECT_EQ(label->pos(), position);
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->size(), label->sizeHint());
        const QFontMetrics metrics(label->font());
        // The size hint alone could be wrong together with the size; the font's own measure of the
        // text is an independent check.
        EXPECT_GE(label->width(), metrics.horizontalAdvance(text));
        EXPECT_GE(label->height(), metrics.height());
    }
    EXPECT_EQ(box->windowTitle(), "About Kelvomat");
    EXPECT_EQ(box->size(), QSize(289, 213));
    // A size in pixels does not change with the screen's resolution, which the fixed places above
    // rely on.
    EXPECT_EQ(box->font().pixelSize(), 11);
    // Outer bevel lowered, inner raised: a sunken box one pixel per line.
    EXPECT_EQ(panel->frameShape(), QFrame::Box);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(panel->lineWidth(), 1);
    EXPECT_EQ(panel->midLineWidth(), 0);
    EXPECT_TRUE(okButton()->isDefault());

    // The site's address is its link's text, centred on the panel.
    EXPECT_LE(std::abs(2 * siteLink()->x() + siteLink()->width() - panel->width()), 1);

    for (QLabel* link : {gatewayLink(), siteLink()}) {
        SCOPED_TRACE(link->text().toStdString());
        // The colour is read from the palette, not from the screen, so the check does not depend
        // on how the text is drawn.
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->font().pixelSize(), 11);
    }
    for (QLabel* plain : {descriptionLine1(), descriptionLine2(), versionLabel()})
        EXPECT_FALSE(plain->font().underline());
}

TEST_F(AboutBoxTest, TitleBarHasTheCaptionOnlyAndTheSizeIsFixed)
{
    const Qt::WindowFlags flags = box->windowFlags();
    // Qt::Dialog is made of more than one bit, one of them shared with Qt::Window; only the masked
    // comparison tells a dialog from a plain window.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // With CustomizeWindowHint set, Qt adds no buttons by itself, so a missing flag means a
    // missing button. A failure prints the flag in hex.
    for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(button)) << std::hex << button;
    // The size cannot change while both bounds equal the designed 289 by 213.
    EXPECT_EQ(box->minimumSize(), QSize(289, 213));
    EXPECT_EQ(box->maximumSize(), QSize(289, 213));
}

TEST_F(AboutBoxTest, ShownWithoutModalityWhileTheMainWindowTakesClicks)
{
    window->show();
    // The window has to be on the screen before the box, or the click below would have no exposed
    // window to go to.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ShowAndWait();
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    // Asks the application as a whole, so a modal state brought in by another widget would be
    // caught too.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A click through the platform reaches Connect: the main window is not blocked.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, InWindow(connectButton()));
    // The click went through the window's handle, where Qt would have dropped it if a modal box
    // blocked the window.
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, ShowingAgainBringsTheOneBoxToTheFront)
{
    window->show();
    ShowAndWait();
    // Puts the main window in front, so that the box can become active again only through the
    // second showAndRaise.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    box->showAndRaise();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
    QWidget* mainWindow = window.get();
    // Two windows mean that the same box was raised; a new one would be a third.
    EXPECT_EQ(VisibleWindows().size(), 2);
    EXPECT_TRUE(VisibleWindows().contains(mainWindow));
    EXPECT_TRUE(VisibleWindows().contains(box.get()));
}

TEST_F(AboutBoxTest, AboutCommandShowsTheBox)
{
    // The action emits the request, and the connection made in SetUp shows the box. All of it runs
    // within this call, so nothing has to be waited for.
    Find<QAction>("aboutAction")->trigger();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
}

TEST_F(AboutBoxTest, CentredAtFirstShowThenBackWhereItWasLeft)
{
    ShowAndWait();
    const QPoint screenCentre = box->screen()->availableGeometry().center();
    // The distance is the sum of both axes and may be 1, for the rounding of a centre between two
    // pixels.
    EXPECT_LE((box->frameGeometry().center() - screenCentre).manhattanLength(), 1);

    // The user drags the box by its title bar: the window system moves it.
    const QPoint dragged = box->geometry().topLeft() + QPoint(-97, 61);
    // Moves the native window as a drag would. The widget learns of it through an event, so the
    // test waits for its geometry before it goes on.
    box->windowHandle()->setPosition(dragged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->geometry().topLeft() == dragged; }));

    QTest::mouseClick(okButton(), Qt::LeftButton);
    ASSERT_FALSE(box->isVisible());
    // The result tells closing by OK from other ways of hiding the box.
    EXPECT_EQ(box->result(), QDialog::Accepted);
    ShowAndWait();
    // The box would be back at the centre, 97 pixels right of and 61 above this point, if each
    // showing centred it.
    EXPECT_EQ(box->geometry().topLeft(), dragged);
    EXPECT_EQ(descriptionLine1()->text(), "Бесплатная программа для работы с цифровыми");
}

TEST_F(AboutBoxTest, EnterPressesOk)
{
    ShowAndWait();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    // Stops here if the focus is elsewhere, since the key goes to whatever control has it.
    ASSERT_EQ(QApplication::focusWidget(), okButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(AboutBoxTest, EscapeDoesNothing)
{
    ShowAndWait();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    // A QDialog rejects itself on Escape by default. The key is sent both to the focused button,
    // from which it may travel up to the box, and to the box directly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, LinksOpenTheirAddressesAndTheBoxStaysOpen)
{
    ShowAndWait();
    const std::pair<QLabel*, const char*> cases[] = {
        {gatewayLink(), EXPECTED_GATEWAY_PAGE_ADDRESS},
        {siteLink(), EXPECTED_SITE_ADDRESS},
    };
    for (auto [link, address] : cases) {
        SCOPED_TRACE(address);
        // Each link starts from an empty record, so an address left by the one before cannot pass
        // for its own.
        opened.clear();
        // Sent to the window at the link's point, so the test also shows that nothing lies over
        // the link.
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, InWindow(link));
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(address)});
        EXPECT_TRUE(box->isVisible());
    }
    // Only the links open anything, and a press on a link released elsewhere is no click.
    opened.clear();
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, InWindow(descriptionLine2()));
    // A link that acted on the press alone would have opened its page here, before the release
    // over the version label.
    QTest::mousePress(box->windowHandle(), Qt::LeftButton, {}, InWindow(gatewayLink()));
    QTest::mouseRelease(box->windowHandle(), Qt::LeftButton, {}, InWindow(versionLabel()));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutBoxTest, PointerOverALinkBecomesAHandAndStaysOne)
{
    ShowAndWait();
    for (QLabel* link : {gatewayLink(), siteLink()}) {
        SCOPED_TRACE(link->text().toStdString());
        // Until the pointer comes, the link has no cursor of its own; this makes sure that the
        // move below is what brings the hand.
        EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
        QTest::mouseMove(box->windowHandle(), InWindow(link));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // The button lies outside the link, so the link has been left; its cursor setting is
        // expected to stay.
        QTest::mouseMove(box->windowHandle(), InWindow(okButton()));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // The plain label serves as the contrast: it gets no cursor of its own.
    EXPECT_FALSE(descriptionLine2()->testAttribute(Qt::WA_SetCursor));
}

}  // namespace
