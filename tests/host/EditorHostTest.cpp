#include "HostPlugin.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

// Xlib last: its macros (None, Bool, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The editor as a Linux VST3 host shows it: the host asks the controller for its "editor" view,
// gives it a frame with a run loop, attaches it to an X11 window of its own, runs the loop,
// then removes and releases it.

using namespace Steinberg;

namespace
{
    //==============================================================================
    /** The X errors of every display in the process (the plug-in's among them). A host installs
        a handler like this; Xlib's default one would end the process. */
    std::atomic<int> xErrors { 0 };

    int countXError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }

    /** The host's own connection to the X server, with the atoms that a desktop's window manager
        provides. A bare Xvfb has none of them, and the framework sets window properties with
        the ones it finds already there. */
    class HostDisplay
    {
    public:
        HostDisplay()
            : display (XOpenDisplay (nullptr))
        {
            XSetErrorHandler (countXError);

            if (display == nullptr)
                return;

            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                      "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
                XInternAtom (display, name, False);

            XSync (display, False);
        }

        ~HostDisplay()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        /** A mapped top-level window of the given size: where the host puts the plug-in's view. */
        Window createWindow (int width, int height)
        {
            const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                                     static_cast<unsigned> (width), static_cast<unsigned> (height), 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
            return window;
        }

        std::vector<Window> childrenOf (Window window)
        {
            XSync (display, False);
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int numChildren = 0;
            std::vector<Window> result;

            if (XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0)
            {
                result.assign (children, children + numChildren);
                XFree (children);
            }

            return result;
        }

        XWindowAttributes attributesOf (Window window)
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);
            return attributes;
        }

        /** The colour of a pixel on screen, as 0xRRGGBB. */
        unsigned long pixelAt (Window window, int x, int y)
        {
            XSync (display, False);
            auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);

            if (image == nullptr)
                return 0xffffffff;

            const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
            XDestroyImage (image);
            return pixel;
        }

        /** What the window shows on screen, written as a PNG file. */
        void writePng (Window window, const juce::File& file)
        {
            XSync (display, False);
            const auto attributes = attributesOf (window);
            auto* xImage = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width),
                                      static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);

            if (xImage == nullptr)
                return;

            juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                    image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (0xff000000 | XGetPixel (xImage, x, y))));

            XDestroyImage (xImage);

            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }

        Display* const display;
    };

    //==============================================================================
    /** The host's frame around the view, with the run loop that Linux plug-ins need: it calls
        the plug-in's handlers when their file descriptors become readable, and its timers. */
    class HostFrame : public IPlugFrame,
                      public Linux::IRunLoop
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
                *obj = static_cast<IPlugFrame*> (this);
            else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
                *obj = static_cast<Linux::IRunLoop*> (this);
            else
                return (*obj = nullptr, kNoInterface);

            return kResultOk;
        }

        // The frame lives on the test's stack and outlives the view.
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
        {
            resizeRequests.push_back (*newSize);
            return view->onSize (newSize);
        }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            handlers.push_back ({ handler, fd });
            return kResultOk;
        }

        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (auto& h) { return h.handler == handler; }),
                            handlers.end());
            return kResultOk;
        }

        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
        {
            timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
            return kResultOk;
        }

        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (auto& t) { return t.handler == handler; }),
                          timers.end());
            return kResultOk;
        }

        /** Runs the loop for a while, as the host's message thread does. */
        void run (int milliseconds)
        {
            runUntil ([] { return false; }, milliseconds);
        }

        /** Runs the loop until a condition holds, for at most the given time; true if it held. */
        template <typename Condition>
        bool runUntil (Condition&& condition, int timeoutMilliseconds)
        {
            const auto end = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

            while (Clock::now() < end)
            {
                if (condition())
                    return true;

                std::vector<pollfd> fds;

                for (const auto& h : handlers)
                    fds.push_back ({ h.fd, POLLIN, 0 });

                poll (fds.data(), fds.size(), 2);

                for (const auto& p : fds)
                    if ((p.revents & POLLIN) != 0)
                        for (const auto& h : std::vector<Handler> (handlers))
                            if (h.fd == p.fd && isRegistered (h))
                                h.handler->onFDIsSet (h.fd);

                for (auto& t : std::vector<Timer> (timers))
                {
                    if (Clock::now() >= t.due)
                    {
                        t.handler->onTimer();
                        t.due = Clock::now() + t.interval;
                    }
                }
            }

            return condition();
        }

        size_t numHandlers() const { return handlers.size(); }

        std::vector<ViewRect> resizeRequests;

    private:
        using Clock = std::chrono::steady_clock;

        struct Handler
        {
            Linux::IEventHandler* handler;
            Linux::FileDescriptor fd;
        };

        struct Timer
        {
            Linux::ITimerHandler* handler;
            std::chrono::milliseconds interval;
            Clock::time_point due;
        };

        bool isRegistered (const Handler& h) const
        {
            return std::any_of (handlers.begin(), handlers.end(), [&h] (auto& other) { return other.handler == h.handler && other.fd == h.fd; });
        }

        std::vector<Handler> handlers;
        std::vector<Timer> timers;
    };

    //==============================================================================
    /** The module opened as a Linux host opens it, and one instance of it: the first audio effect
        class of the factory and the controller that component names, initialised and connected.
        The instance goes before the module. */
    class HostedInstance : private Vst3Module::LoadedModule,
                           public Vst3Module::ConnectedInstance
    {
    public:
        HostedInstance()
            : ConnectedInstance (factory, Vst3Module::firstClassIn (factory, kVstAudioEffectClass))
        {
        }

        JUCE_DECLARE_NON_COPYABLE (HostedInstance)
    };

    int widthOf (const ViewRect& r)  { return r.right - r.left; }
    int heightOf (const ViewRect& r) { return r.bottom - r.top; }

    constexpr unsigned long backgroundColour = 0x1f1f22;
    constexpr unsigned long panelColour = 0x2a2a2e;
} // namespace

//==============================================================================
TEST (EditorThroughHostView, OpensAt720By380InAnX11WindowAndClosesCleanly)
{
    xErrors = 0;
    HostDisplay x;
    ASSERT_NE (x.display, nullptr) << "no X display (run under xvfb-run)";

    {
        HostedInstance instance;
        ASSERT_NE (instance.controller, nullptr);

        auto* view = instance.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);

        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
        EXPECT_EQ (view->canResize(), kResultFalse);

        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultTrue);
        EXPECT_EQ (widthOf (size), 720);
        EXPECT_EQ (heightOf (size), 380);

        HostFrame frame;
        ASSERT_EQ (view->setFrame (&frame), kResultTrue);

        const auto window = x.createWindow (widthOf (size), heightOf (size));
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_GT (frame.numHandlers(), 0u) << "the plug-in registers its event sources with the host's run loop";

        // The plug-in's window appears inside the host's, at the editor's size, and shows the editor.
        const auto painted = [&x, window]
        {
            return x.childrenOf (window).size() == 1 && x.pixelAt (window, 5, 40) == backgroundColour;
        };

        EXPECT_TRUE (frame.runUntil (painted, 5000));
        frame.run (100); // the posted knob refresh and a few meter ticks

        const auto children = x.childrenOf (window);
        ASSERT_EQ (children.size(), 1u);
        const auto attributes = x.attributesOf (children.front());
        EXPECT_EQ (attributes.width, 720);
        EXPECT_EQ (attributes.height, 380);
        EXPECT_EQ (attributes.map_state, IsViewable);
        EXPECT_EQ (x.pixelAt (window, 5, 40), backgroundColour);
        EXPECT_EQ (x.pixelAt (window, 142, 200), panelColour); // between the input and attack knobs
        x.writePng (window, juce::File (TARVIC_TEST_OUTPUT_DIR).getChildFile ("editor-host-window.png"));

        for (const auto& request : frame.resizeRequests)
        {
            EXPECT_EQ (widthOf (request), 720);
            EXPECT_EQ (heightOf (request), 380);
        }

        ASSERT_EQ (view->getSize (&size), kResultTrue);
        EXPECT_EQ (widthOf (size), 720);
        EXPECT_EQ (heightOf (size), 380);

        // Closing: removed, then the frame goes and the host's reference is the last one.
        EXPECT_EQ (view->removed(), kResultOk);
        EXPECT_EQ (frame.numHandlers(), 0u);
        EXPECT_TRUE (frame.runUntil ([&x, window] { return x.childrenOf (window).empty(); }, 2000));

        EXPECT_EQ (view->setFrame (nullptr), kResultTrue);
        EXPECT_EQ (view->release(), 0u);

        XDestroyWindow (x.display, window);
    }

    XSync (x.display, False);
    EXPECT_EQ (xErrors.load(), 0);
}

TEST (EditorThroughHostView, OpensAndClosesManyTimesIncludingBeforeTheLoopRuns)
{
    xErrors = 0;
    HostDisplay x;
    ASSERT_NE (x.display, nullptr) << "no X display (run under xvfb-run)";

    {
        HostedInstance instance;
        ASSERT_NE (instance.controller, nullptr);
        const auto window = x.createWindow (720, 380);

        for (int i = 0; i < 30; ++i)
        {
            auto* view = instance.controller->createView (Vst::ViewType::kEditor);
            ASSERT_NE (view, nullptr) << "opening " << i;

            // At most one editor at a time: a second view is refused while this one is open.
            auto* second = instance.controller->createView (Vst::ViewType::kEditor);
            EXPECT_EQ (second, nullptr);

            if (second != nullptr)
                second->release();

            HostFrame frame;
            view->setFrame (&frame);
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID), kResultTrue);

            // Every other time the view closes before the loop has run once.
            if (i % 2 == 0)
                frame.run (20);

            EXPECT_EQ (view->removed(), kResultOk);
            view->setFrame (nullptr);
            EXPECT_EQ (view->release(), 0u);
        }

        XDestroyWindow (x.display, window);
    }

    XSync (x.display, False);
    EXPECT_EQ (xErrors.load(), 0);
}

TEST (EditorThroughJuceHost, TheInstanceHasAnEditorOf720By380)
{
    juce::String error;
    auto instance = HostPlugin::create (48000.0, 512, &error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 380);
    EXPECT_FALSE (editor->isResizable());
}
