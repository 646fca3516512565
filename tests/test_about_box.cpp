/*
 * Checks the About box of the form-based program: its layout and title bar, how it is shown beside
 * the main window, its keys and its links. The fixture builds the form first, then the box, and
 * publishes the box through the global AboutBox, the one link it makes between the two. Addresses
 * the box would open land in a list instead of a browser. Tests that depend on real delivery send
 * input to the window rather than to the control, and wait for exposure or activation first, since
 * the window system answers later.
 */
#include "layout_check.h"
#include "Unit2.h"
#include "form_fixture.h"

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
class AboutBoxTest : public FormFixture {
protected:
    std::unique_ptr<TAboutBox> box;
    std::vector<QUrl> opened;

    void SetUp() override
    {
        FormFixture::SetUp();
        // The opener captures this fixture, so TearDown has to take it back before the fixture
        // goes.
        SetUrlOpener([this](const QUrl& address) { opened.push_back(address); });
        box = std::make_unique<TAboutBox>();
        AboutBox = box.get();
    }

    void TearDown() override
    {
        // The global is cleared before the box is destroyed, so it does not point at a dead box at
        // any moment.
        AboutBox = nullptr;
        box.reset();
        SetUrlOpener(nullptr);
        FormFixture::TearDown();
    }

    void ShowAndWait()
    {
        box->ShowBox();
        // A failed ASSERT leaves this helper only, and the test that called it goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }

    // The point of a control in its window, for input that takes the platform's road.
    static QPoint InWindow(QWidget* control)
    {
        // Input sent to the window is given in its coordinates, and Qt itself finds the control
        // under the point, as it does for a real click.
        return control->mapTo(control->window(), control->rect().center());
    }

    static QWidgetList VisibleWindows()
    {
        // Qt lists hidden top-level widgets as well, so they are filtered out.
        QWidgetList shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                shown << widget;
        return shown;
    }
};

TEST_F(AboutBoxTest, ControlsAreLaidOutAsDesigned)
{
    TAboutBox& b = *box;
    const ControlCase cases[] = {
        {"Panel1", b.Panel1, &b, {8, 8, 273, 161}, {}},
        {"OKButton", b.OKButton, &b, {105, 180, 75, 25}, "OK"},
    };
    ExpectLayout(cases);
    // The labels keep their places and follow their texts, so that no text is cut.
    const std::tuple<QLabel*, QPoint, QString> labels[] = {
        {b.Label1, {8, 8}, "Бесплатная программа для работы с цифровыми"},
        {b.Label2, {40, 24}, "термометрами DS18B20 при помощи"},
        {b.Label5, {72, 40}, "шлюза Brindax"},
        {b.Version, {104, 112}, "Версия: 1.0"},
        {b.Label7, {b.Label7->x(), 88}, EXPECTED_SITE_ADDRESS},
    };
    // Label7's x is compared with itself, so here only its y of 88 is held; its width depends on
    // the address. The centring check below covers x and allows a difference of 1 for an odd
    // remainder: a label 100 wide in the panel of 273 sits at 86, and 2 * 86 + 100 - 273 is -1.
    for (const auto& [label, position, text] : labels) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(label->parentWidget(), b.Panel1);
        EXPECT_EQ(label->pos(), position);
        EXPECT_EQ(label->text(), text);
        // A label at its size hint has grown to its text; the two metrics checks then prove that
        // the hint has room for it.
        EXPECT_EQ(label->size(), label->sizeHint());
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->width(), metrics.horizontalAdvance(text));
        EXPECT_GE(label->height(), metrics.height());
    }
    EXPECT_EQ(b.windowTitle(), "About Kelvomat");
    EXPECT_EQ(b.size(), QSize(289, 213));
    EXPECT_EQ(b.font().pixelSize(), 11);
    // Outer bevel lowered, inner raised: a sunken box one pixel per line.
    EXPECT_EQ(b.Panel1->frameShape(), QFrame::Box);
    EXPECT_EQ(b.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(b.Panel1->lineWidth(), 1);
    EXPECT_EQ(b.Panel1->midLineWidth(), 0);
    EXPECT_TRUE(b.OKButton->isDefault());

    // The site's address is Label7's text, centred on the panel.
    EXPECT_LE(std::abs(2 * b.Label7->x() + b.Label7->width() - b.Panel1->width()), 1);

    for (QLabel* link : {b.Label5, b.Label7}) {
        SCOPED_TRACE(link->text().toStdString());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->font().pixelSize(), 11);
    }
    for (QLabel* plain : {b.Label1, b.Label2, b.Version})
        EXPECT_FALSE(plain->font().underline());
}

TEST_F(AboutBoxTest, TitleBarHasTheCaptionOnlyAndTheSizeIsFixed)
{
    const Qt::WindowFlags flags = box->windowFlags();
    // Qt::Dialog shares a bit with Qt::Window, so the type is compared whole through the mask
    // instead of by testing one flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // CustomizeWindowHint turns off the default title bar buttons, so each one is there only if
    // its own flag asks for it.
    for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(button)) << std::hex << button;
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(box->minimumSize(), QSize(289, 213));
    EXPECT_EQ(box->maximumSize(), QSize(289, 213));
}

TEST_F(AboutBoxTest, ShownWithoutModalityWhileTheMainWindowTakesClicks)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ShowAndWait();
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A click through the platform reaches Connect: the main window is not blocked.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, InWindow(form->Button1));
    // A modal box would have swallowed the click before it reached Button1.
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, ShowingAgainBringsTheOneBoxToTheFront)
{
    form->show();
    ShowAndWait();
    // The form is made active first; otherwise the box could still be in front from its first
    // showing, and the second ShowBox would prove nothing.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    box->ShowBox();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
    QWidget* mainWindow = form.get();
    // The form and one box make 2; a second box made by ShowBox would make 3.
    EXPECT_EQ(VisibleWindows().size(), 2);
    EXPECT_TRUE(VisibleWindows().contains(mainWindow));
    EXPECT_TRUE(VisibleWindows().contains(box.get()));
}

TEST_F(AboutBoxTest, AboutCommandShowsTheBox)
{
    // Triggering the action runs the command without opening a menu. The box is found through the
    // global that SetUp filled.
    form->About1->trigger();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
}

TEST_F(AboutBoxTest, CentredAtFirstShowThenBackWhereItWasLeft)
{
    ShowAndWait();
    const QPoint screenCentre = box->screen()->availableGeometry().center();
    // Halving odd and even sizes rounds, so the centres may lie one pixel apart.
    EXPECT_LE((box->frameGeometry().center() - screenCentre).manhattanLength(), 1);

    // The user drags the box by its title bar: the window system moves it.
    const QPoint dragged = box->geometry().topLeft() + QPoint(-97, 61);
    // The move goes to the native window, past the widget, whose geometry follows only when the
    // window system reports back; hence the wait. Both positions leave the frame out, so they
    // compare directly.
    box->windowHandle()->setPosition(dragged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->geometry().topLeft() == dragged; }));

    QTest::mouseClick(box->OKButton, Qt::LeftButton);
    ASSERT_FALSE(box->isVisible());
    // Accepted shows that the box was closed by OK and not merely hidden.
    EXPECT_EQ(box->result(), QDialog::Accepted);
    ShowAndWait();
    // The offset of (-97, 61) is far from the centre, so centring again would be noticed.
    EXPECT_EQ(box->geometry().topLeft(), dragged);
    EXPECT_EQ(box->Label1->text(), "Бесплатная программа для работы с цифровыми");
}

TEST_F(AboutBoxTest, EnterPressesOk)
{
    ShowAndWait();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    // Without an active window there is no focus widget, and the key below would have no receiver.
    ASSERT_EQ(QApplication::focusWidget(), box->OKButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(AboutBoxTest, EscapeDoesNothing)
{
    ShowAndWait();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    // The key is tried on the focused control and on the box itself, because a plain QDialog
    // closes on Escape whichever way the key reaches it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, LinksOpenTheirAddressesAndTheBoxStaysOpen)
{
    ShowAndWait();
    const std::pair<QLabel*, const char*> cases[] = {
        {box->Label5, EXPECTED_GATEWAY_PAGE_ADDRESS},
        {box->Label7, EXPECTED_SITE_ADDRESS},
    };
    for (auto [link, address] : cases) {
        SCOPED_TRACE(address);
        // Cleared for each link, so that the comparison demands exactly one address: none, a wrong
        // one or two would all fail.
        opened.clear();
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, InWindow(link));
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(address)});
        EXPECT_TRUE(box->isVisible());
    }
    // Only the links open anything, and a press on a link released elsewhere is no click.
    opened.clear();
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, InWindow(box->Label2));
    // Press and release fall on different labels, which must not count as a click on Label5.
    QTest::mousePress(box->windowHandle(), Qt::LeftButton, {}, InWindow(box->Label5));
    QTest::mouseRelease(box->windowHandle(), Qt::LeftButton, {}, InWindow(box->Version));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutBoxTest, PointerOverALinkBecomesAHandAndStaysOne)
{
    ShowAndWait();
    for (QLabel* link : {box->Label5, box->Label7}) {
        SCOPED_TRACE(link->text().toStdString());
        // The attribute is set once a widget has a cursor of its own. Its absence here shows that
        // the hand comes with the pointer and is not there from the start.
        EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
        QTest::mouseMove(box->windowHandle(), InWindow(link));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // Moving off to the button shows that leaving the link does not take the hand away.
        QTest::mouseMove(box->windowHandle(), InWindow(box->OKButton));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_FALSE(box->Label2->testAttribute(Qt::WA_SetCursor));
}

} // namespace
