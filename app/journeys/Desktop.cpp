#include "app/journeys/Desktop.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// A window of the client list can be destroyed before its properties are read (a dialog closing between the two
// requests). Xlib's default handler ends the test program on the BadWindow that gives; within the scope it only
// means the window is gone, and every other error still goes to the handler before.
class WindowsMayVanish final {
public:
    explicit WindowsMayVanish(Display* display) : m_display(display) { s_previous = XSetErrorHandler(&handle); }
    ~WindowsMayVanish() {
        XSync(m_display, False); // the errors of the requests made in the scope arrive inside it
        XSetErrorHandler(s_previous);
    }
    WindowsMayVanish(const WindowsMayVanish&) = delete;
    WindowsMayVanish& operator=(const WindowsMayVanish&) = delete;

private:
    static int handle(Display* display, XErrorEvent* error) {
        if (error->error_code == BadWindow)
            return 0;
        return s_previous ? s_previous(display, error) : 0;
    }
    static inline XErrorHandler s_previous = nullptr;
    Display* m_display;
};
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine starts a sanitized server slowly; only a hang passes these.
constexpr auto kServerStart = 30s;
constexpr auto kWindowManagerStart = 30s;
constexpr auto kInputPace = 40ms;
constexpr auto kPressHold = 15ms; // a quick click

void stopChild(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = 0;
}

// The display number Xvfb writes to the pipe once it accepts connections.
int readDisplayNumber(int fd, Clock::time_point deadline) {
    std::string text;
    while (Clock::now() < deadline) {
        pollfd waiting{.fd = fd, .events = POLLIN};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return -1;
        if (c == '\n')
            return text.empty() ? -1 : std::atoi(text.c_str());
        text += c;
    }
    return -1;
}

// A test killed by its time-out runs no destructor: what it started goes with it.
void endWithParent(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

Picture::Picture(int width, int height, std::vector<unsigned> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {
}

unsigned Picture::at(ScreenPoint point) const {
    if (point.x < 0 || point.y < 0 || point.x >= m_width || point.y >= m_height)
        return 0;
    return m_pixels[static_cast<std::size_t>(point.y) * m_width + point.x];
}

int Picture::inkIn(ScreenRect rect, unsigned background) const {
    int ink = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            if (distance(at({x, y}), background) > 40)
                ++ink;
    return ink;
}

int Picture::accentIn(ScreenRect rect) const {
    int accent = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            if (isAccent(at({x, y})))
                ++accent;
    return accent;
}

bool Picture::sameIn(const Picture& other, ScreenRect rect) const {
    if (m_width != other.m_width || m_height != other.m_height) {
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                if (at({x, y}) != other.at({x, y}))
                    return false;
        return true;
    }
    // Row by row: the driver compares a screen's worth several times a second. Points outside both read alike.
    const int left = std::max(rect.x, 0);
    const int right = std::min(rect.x + rect.width, m_width);
    if (left >= right)
        return true;
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, m_height); ++y) {
        const auto row = static_cast<std::size_t>(y) * m_width;
        if (!std::equal(m_pixels.begin() + row + left, m_pixels.begin() + row + right,
                        other.m_pixels.begin() + row + left))
            return false;
    }
    return true;
}

ScreenRect Picture::changedIn(const Picture& other, ScreenRect rect) const {
    int left = rect.x + rect.width, top = rect.y + rect.height, right = rect.x, bottom = rect.y;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            if (at({x, y}) != other.at({x, y})) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    return right > left ? ScreenRect{left, top, right - left, bottom - top} : ScreenRect{};
}

bool Picture::save(const std::filesystem::path& path) const {
    if (isEmpty())
        return false;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, m_width, m_height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const unsigned colour = at({x, y});
            guchar* out = pixels + y * stride + x * 3;
            out[0] = (colour >> 16) & 0xff;
            out[1] = (colour >> 8) & 0xff;
            out[2] = colour & 0xff;
        }
    // Quick over small: a journey keeps a picture at each of its steps.
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, "compression", "1", nullptr);
    g_object_unref(pixbuf);
    return saved;
}

int Picture::distance(unsigned a, unsigned b) {
    int total = 0;
    for (int shift : {0, 8, 16})
        total += std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
    return total;
}

int Picture::brightness(unsigned colour) {
    return static_cast<int>(((colour >> 16) & 0xff) + ((colour >> 8) & 0xff) + (colour & 0xff)) / 3;
}

struct Desktop::Connection {
    Display* display = nullptr;
    // The screen grabs' image in memory the server shares, made at the first grab; none where the server has no
    // MIT-SHM or refuses the segment, and the grabs go through the connection instead.
    XImage* grab = nullptr;
    XShmSegmentInfo segment{};
    bool grabTried = false;
    ~Connection() {
        if (grab) {
            XShmDetach(display, &segment);
            XDestroyImage(grab);
            shmdt(segment.shmaddr);
        }
        if (display)
            XCloseDisplay(display);
    }
    XImage* sharedGrab();
};

namespace {
bool s_attachFailed = false;
int noteAttachFailure(Display*, XErrorEvent*) {
    s_attachFailed = true;
    return 0;
}
} // namespace

XImage* Desktop::Connection::sharedGrab() {
    if (grabTried)
        return grab;
    grabTried = true;
    if (!XShmQueryExtension(display))
        return nullptr;
    XImage* image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                    DefaultDepth(display, DefaultScreen(display)), ZPixmap, nullptr, &segment,
                                    Desktop::kWidth, Desktop::kHeight);
    if (!image)
        return nullptr;
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr =
        segment.shmid < 0 ? reinterpret_cast<char*>(-1) : static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        if (segment.shmid >= 0)
            shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;
    s_attachFailed = false;
    const XErrorHandler previous = XSetErrorHandler(&noteAttachFailure);
    const bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Gone as soon as both sides let go, also when the test ends without its destructors.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || s_attachFailed) {
        XDestroyImage(image); // its data is the segment's, which shmdt releases
        shmdt(segment.shmaddr);
        return nullptr;
    }
    return grab = image;
}

Desktop::Desktop() : m_connection(std::make_unique<Connection>()) {
    m_failure = start();
}

Desktop::~Desktop() {
    m_connection.reset();
    stopChild(m_windowManager);
    stopChild(m_server);
}

std::string Desktop::start() {
    const auto deadline = Clock::now() + kServerStart;
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    const char* serverArgs[] = {"Xvfb",         "-displayfd", "1",   "-screen",  "0",
                                screen.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
    GError* error = nullptr;
    int out = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(serverArgs), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), endWithParent,
            nullptr, &m_server, nullptr, &out, nullptr, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return "Xvfb: " + message;
    }
    m_display = readDisplayNumber(out, deadline);
    close(out);
    if (m_display < 0)
        return "Xvfb named no display";
    m_connection->display = XOpenDisplay(displayName().c_str());
    if (!m_connection->display)
        return "cannot connect to " + displayName();
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_connection->display, &event, &errorBase, &major, &minor))
        return "the X server has no XTEST";

    // The window manager decides placement and focus, as on a user's desktop.
    const std::string displayVariable = "DISPLAY=" + displayName();
    const std::string homeVariable = "HOME=" + m_home.path().string();
    const char* windowManagerArgs[] = {"openbox", "--sm-disable", nullptr};
    const char* environment[] = {displayVariable.c_str(), homeVariable.c_str(), "PATH=/usr/bin:/bin", nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(windowManagerArgs), const_cast<char**>(environment),
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       endWithParent, nullptr, &m_windowManager, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return "openbox: " + message;
    }
    Display* display = m_connection->display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managed = pollUntil(
        [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                                  &type, &format, &count, &after, &data) == Success &&
                               count == 1;
            if (data)
                XFree(data);
            return found;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kWindowManagerStart));
    return managed ? std::string() : "openbox never took the screen";
}

std::vector<Desktop::MappedWindow> Desktop::mappedWindows() const {
    std::vector<MappedWindow> mapped;
    Display* display = m_connection->display;
    if (!display)
        return mapped;
    const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success ||
        !data)
        return mapped;
    std::vector<Window> windows(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + count);
    XFree(data);
    const WindowsMayVanish vanishing(display);
    for (Window window : windows) {
        unsigned char* text = nullptr;
        unsigned long length = 0;
        if (XGetWindowProperty(display, window, name, 0, 256, False, utf8, &type, &format, &length, &after, &text) !=
                Success ||
            !text)
            continue;
        std::string windowTitle(reinterpret_cast<char*>(text), length);
        XFree(text);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            continue;
        std::pair<std::string, std::string> windowClass;
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            windowClass = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        mapped.push_back(
            {std::move(windowTitle), ScreenRect{x, y, attributes.width, attributes.height}, std::move(windowClass)});
    }
    return mapped;
}

std::optional<ScreenRect> Desktop::window(std::string_view title) const {
    for (const auto& mapped : mappedWindows())
        if (mapped.title == title)
            return mapped.frame;
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> Desktop::windowClass(std::string_view title) const {
    for (auto& mapped : mappedWindows())
        if (mapped.title == title)
            return std::move(mapped.windowClass);
    return std::nullopt;
}

std::vector<std::string> Desktop::windowTitles() const {
    std::vector<std::string> titles;
    for (auto& mapped : mappedWindows())
        titles.push_back(std::move(mapped.title));
    return titles;
}

void Desktop::sync() const {
    XSync(m_connection->display, False);
}

void Desktop::moveTo(ScreenPoint point) {
    XTestFakeMotionEvent(m_connection->display, 0, point.x, point.y, CurrentTime);
    sync();
}

// Input at a person's pace: a toolkit that sees the pointer arrive, the button go down and come up in one instant
// has no moment to follow it in between (a button lights up on the press and acts on the release over it).
void Desktop::pause() const {
    std::this_thread::sleep_for(kInputPace);
}

void Desktop::click(ScreenPoint point, unsigned button) {
    // Along the way in a few steps, as a hand moves it, so the toolkit has followed the pointer before the press.
    int fromX = 0, fromY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    Window root = 0, child = 0;
    Display* display = m_connection->display;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &fromX, &fromY, &windowX, &windowY, &mask);
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        moveTo({fromX + (point.x - fromX) * step / kSteps, fromY + (point.y - fromY) * step / kSteps});
        pause();
    }
    pause();
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    sync();
    std::this_thread::sleep_for(kPressHold);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    sync();
    pause();
}

void Desktop::doubleClick(ScreenPoint point) {
    click(point);
    click(point);
}

void Desktop::drag(ScreenPoint from, ScreenPoint to, bool withAlt) {
    Display* display = m_connection->display;
    const unsigned alt = XKeysymToKeycode(display, XK_Alt_L);
    moveTo(from);
    pause();
    if (withAlt) {
        keyCode(alt, true);
        sync();
        pause();
    }
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    sync();
    pause();
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        moveTo({from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps});
        pause();
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    sync();
    if (withAlt) {
        keyCode(alt, false);
        sync();
    }
    pause();
}

void Desktop::keyCode(unsigned code, bool press) {
    XTestFakeKeyEvent(m_connection->display, code, press, CurrentTime);
}

void Desktop::key(std::string_view chord) {
    std::vector<unsigned> codes;
    std::size_t start = 0;
    while (start <= chord.size()) {
        const auto end = std::min(chord.find('+', start), chord.size());
        std::string name(chord.substr(start, end - start));
        if (name == "ctrl")
            name = "Control_L";
        else if (name == "shift")
            name = "Shift_L";
        else if (name == "alt")
            name = "Alt_L";
        const KeySym symbol = XStringToKeysym(name.c_str());
        if (symbol != NoSymbol)
            codes.push_back(XKeysymToKeycode(m_connection->display, symbol));
        start = end + 1;
    }
    for (unsigned code : codes)
        keyCode(code, true);
    sync();
    pause();
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        keyCode(*code, false);
    sync();
    pause();
}

void Desktop::type(std::string_view text) {
    Display* display = m_connection->display;
    const unsigned shift = XKeysymToKeycode(display, XK_Shift_L);
    for (char c : text) {
        const KeySym symbol = static_cast<unsigned char>(c) < 0x20 ? NoSymbol : static_cast<KeySym>(c);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code)
            continue;
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        if (shifted)
            keyCode(shift, true);
        keyCode(code, true);
        keyCode(code, false);
        if (shifted)
            keyCode(shift, false);
        sync();
        pause();
    }
}

Picture Desktop::screenshot() const {
    Picture picture;
    screenshot(picture);
    return picture;
}

void Desktop::screenshot(Picture& into) const {
    Display* display = m_connection->display;
    std::vector<unsigned> pixels = into.release();
    into = {};
    if (!display)
        return;
    // Several grabs a second for as long as a journey runs: through shared memory into the buffer of a picture
    // done with, rather than a new screen's worth over the connection and from the allocator each time.
    XImage* image = m_connection->sharedGrab();
    const bool shared = image && XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
    if (!shared)
        image = XGetImage(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return;
    pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst; // what Xvfb's depth 24 has
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        unsigned* out = pixels.data() + static_cast<std::size_t>(y) * kWidth;
        if (direct)
            for (int x = 0; x < kWidth; ++x)
                out[x] = row[x] & 0xffffff;
        else
            for (int x = 0; x < kWidth; ++x)
                out[x] = XGetPixel(image, x, y) & 0xffffff;
    }
    if (!shared)
        XDestroyImage(image);
    into = Picture(kWidth, kHeight, std::move(pixels));
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace tarvel::test
