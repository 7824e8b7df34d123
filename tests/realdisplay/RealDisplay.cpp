/*
 * Runs a private X display for the tests: an Xvfb server, an openbox window manager, and a dock
 * window at the bottom whose strut reserves a task bar. Start runs the steps in order (tools on
 * PATH, server, window manager, task bar, work area) and calls Stop when any of them fails. The
 * connection_ opened in StartServer serves every later step and FrameOf. OfferFrameExtentsRequest
 * rewrites _NET_SUPPORTED so tests can act as a window manager with or without
 * _NET_REQUEST_FRAME_EXTENTS. Stop closes the connection, ends both processes and deletes the
 * openbox configuration folder.
 */
#include "RealDisplay.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto StartLimit = std::chrono::seconds(20);
constexpr auto PollStep = std::chrono::milliseconds(10);

// Starts a program with extra environment entries and its output to /dev/null, or, for
// `fd3`, with that descriptor as its descriptor 3. The child dies with this process,
// even when the tests crash, so no display outlives its run.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int fd3 = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Extra entries come first and replace inherited entries with the same name; for example, an
    // extra DISPLAY=:5 drops the inherited DISPLAY. Everything is built before fork, so the child
    // only redirects descriptors and calls exec.
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnv)
            replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced) envStrings.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The kernel sends SIGKILL when the parent dies; the getppid check covers a parent that died
    // before prctl took effect.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // A pipe end that is already 3 keeps its close-on-exec flag, so the flag is cleared; dup2 onto
    // 3 gives a copy without it.
    if (fd3 == 3) fcntl(3, F_SETFD, 0);
    else if (fd3 >= 0) dup2(fd3, 3);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    // The loop runs to start == size, so a trailing empty entry is also visited; empty entries are
    // skipped, as in "a::b".
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        const std::string dir = all.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Asks politely, waits up to 5 seconds, then kills and reaps; setting pid to -1 makes a second
// call do nothing.
void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(PollStep);
    }
    pid = -1;
}

// only_if_exists is 0, so a missing atom is created; a failed request gives XCB_ATOM_NONE. xcb
// replies are allocated with malloc, hence free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// The CARDINAL or WINDOW values of a property of the root window.
std::vector<std::uint32_t> RootProperty(xcb_connection_t* c, const char* name) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, Atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::vector<std::uint32_t> values;
    // Only 32-bit properties are read, up to 1024 values; the value length is in bytes, hence the
    // division by 4.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

}  // namespace

bool RealDisplay::Start(std::string& whyNot) {
    for (const char* program : {"Xvfb", "openbox"}) {
        if (!OnPath(program)) {
            whyNot = std::string(program) + " is not installed";
            // Marks the display as unavailable for a missing tool rather than a failed start.
            toolsMissing_ = true;
            return false;
        }
    }
    if (StartServer(whyNot) && WaitForWindowManager(whyNot)) {
        ShowTaskBar();
        if (WaitForWorkArea(whyNot)) return true;
    }
    Stop();
    return false;
}

bool RealDisplay::StartServer(std::string& whyNot) {
    // Xvfb picks a free display number and writes it to the pipe.
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of every child, except the end that Spawn
    // deliberately places at descriptor 3 for Xvfb.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        whyNot = "no pipe";
        return false;
    }
    server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                     std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24", "-nolisten", "tcp",
                     "-noreset"},
                    {}, pipeEnds[1]);
    // With the write end closed here, read returns 0 once Xvfb exits or closes it, which ends the
    // loop early.
    close(pipeEnds[1]);
    std::string number;
    const auto deadline = Clock::now() + StartLimit;
    while (server_ > 0 && Clock::now() < deadline) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // Waits in 100 ms slices so that the 20-second deadline is checked.
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, std::size_t(got));
        if (number.find('\n') != std::string::npos) break;
    }
    close(pipeEnds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (server_ <= 0 || number.empty()) {
        whyNot = "Xvfb did not start";
        return false;
    }
    // Trailing newline and spaces are trimmed first, so "1\n" becomes ":1".
    name_ = ":" + number;
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        whyNot = "cannot connect to " + name_;
        return false;
    }
    return true;
}

bool RealDisplay::WaitForWindowManager(std::string& whyNot) {
    // A configuration folder of its own keeps openbox to its built-in defaults.
    configHome_ = (std::filesystem::temp_directory_path() / ("folvane-openbox-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(configHome_);
    windowManager_ = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + name_, "XDG_CONFIG_HOME=" + configHome_});
    const auto deadline = Clock::now() + StartLimit;
    while (windowManager_ > 0 && Clock::now() < deadline) {
        // A non-empty _NET_SUPPORTING_WM_CHECK on the root shows that the window manager is up.
        if (!RootProperty(connection_, "_NET_SUPPORTING_WM_CHECK").empty()) return true;
        std::this_thread::sleep_for(PollStep);
    }
    whyNot = "openbox did not start";
    return false;
}

void RealDisplay::ShowTaskBar() {
    xcb_connection_t* c = connection_;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t bar = taskBar_ = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, screen->root, 0, std::int16_t(ScreenHeight - TaskBarHeight),
                      ScreenWidth, TaskBarHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom; then the start and end of each edge's stretch.
    const std::uint32_t strut[12] = {0, 0, 0, TaskBarHeight, 0, 0, 0, 0, 0, 0, 0, ScreenWidth - 1};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, Atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, Atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    // Its place is its own (user-given position and size), so the window manager
    // keeps it at the bottom edge.
    std::uint32_t sizeHints[18] = {};
    // In WM_SIZE_HINTS the flags come first, then x, y, width and height; x stays 0.
    sizeHints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    sizeHints[2] = ScreenHeight - TaskBarHeight;
    sizeHints[3] = ScreenWidth;
    sizeHints[4] = TaskBarHeight;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    xcb_map_window(c, bar);
    // Sends the queued requests, since nothing here waits for a reply.
    xcb_flush(c);
}

bool RealDisplay::WaitForWorkArea(std::string& whyNot) {
    const std::vector<std::uint32_t> expected = {0, 0, ScreenWidth, ScreenHeight - TaskBarHeight};
    const auto deadline = Clock::now() + StartLimit;
    for (int pass = 1; Clock::now() < deadline; ++pass) {
        std::vector<std::uint32_t> area = RootProperty(connection_, "_NET_WORKAREA");
        // Only the first four values, those of the first desktop, are compared.
        if (area.size() >= 4 && std::vector<std::uint32_t>(area.begin(), area.begin() + 4) == expected) return true;
        // A window manager that is still starting up can miss the task bar's first
        // map request; ask again now and then.
        if (pass % 20 == 0) {
            xcb_unmap_window(connection_, taskBar_);
            xcb_map_window(connection_, taskBar_);
            xcb_flush(connection_);
        }
        std::this_thread::sleep_for(PollStep);
    }
    whyNot = "the window manager did not reserve the task bar's strut";
    return false;
}

RealDisplay::Rect RealDisplay::FrameOf(unsigned long window) const {
    xcb_connection_t* c = connection_;
    xcb_window_t outer = xcb_window_t(window);
    // Climbs the parents until the next one is the root, which gives the outermost frame the
    // window manager put around the window.
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, outer), nullptr);
        if (!tree) return {};
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) break;
        outer = parent;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), nullptr);
    if (!g) return {};
    // Since the frame's parent is the root, x and y are screen coordinates; the border is counted
    // on both sides.
    const Rect r{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    std::free(g);
    return r;
}

void RealDisplay::OfferFrameExtentsRequest(bool offer) {
    xcb_connection_t* c = connection_;
    // The window manager's own list is read on the first call and kept, so a later call can
    // restore the atom after an earlier one removed it.
    if (supported_.empty()) supported_ = RootProperty(c, "_NET_SUPPORTED");
    std::vector<std::uint32_t> atoms = supported_;
    if (!offer) std::erase(atoms, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    // A round trip to the server, so the change has been applied before this returns.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void RealDisplay::Stop() {
    // The connection closes before the processes end, then the window manager before the server it
    // runs on.
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    EndProcess(windowManager_);
    EndProcess(server_);
    if (!configHome_.empty()) {
        std::error_code ignored;
        // Errors are ignored, so a folder that is already gone does not stop the cleanup.
        std::filesystem::remove_all(configHome_, ignored);
        configHome_.clear();
    }
}
