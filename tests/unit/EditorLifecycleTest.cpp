#include "EditorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

// Opening and closing the window many times, as a host does. A leaked object makes the test
// program report it at exit (JUCE's leak detector in Debug builds; CTest fails on that report),
// and the AddressSanitizer build catches any use of a destroyed editor.

namespace
{
    /** Fails on any JUCE assertion reported while the function runs. The framework writes its
        reports to std::cerr; sanitizer reports still reach the real stderr. */
    template <typename Function>
    void expectNoAssertion (Function&& function)
    {
        std::ostringstream captured;
        auto* const previous = std::cerr.rdbuf (captured.rdbuf());
        function();
        std::cerr.rdbuf (previous);

        const auto output = captured.str();
        EXPECT_EQ (output.find ("Assertion failure"), std::string::npos) << output.substr (0, 400);
    }
} // namespace

TEST (EditorLifecycle, OpensAndClosesHundredsOfTimesWithOrWithoutTheRefreshDelivered)
{
    TarvicAudioProcessor processor;

    expectNoAssertion ([&processor]
    {
        for (int i = 0; i < 300; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            // Every third time the message loop runs before the window closes; otherwise the
            // posted refresh is still pending when the editor goes.
            if (i % 3 == 0)
                pumpMessages (1);

            // Closing, as the host's view does: the processor forgets the editor, then it goes.
            processor.editorBeingDeleted (editor.get());
            editor.reset();
            ASSERT_EQ (processor.getActiveEditor(), nullptr);
        }

        // The refreshes of the editors closed early now arrive and must do nothing.
        pumpMessages (100);
    });
}

TEST (EditorLifecycle, ClosingLetsGoOfTheKnobLookAndFeelFirst)
{
    // The framework asserts when a look-and-feel is destroyed while a component still uses it.
    TarvicAudioProcessor processor;
    auto editor = std::make_unique<TarvicAudioProcessorEditor> (processor);

    for (int i = 0; i < EditorProbe::numKnobs; ++i)
        ASSERT_EQ (&EditorProbe::knob (*editor, i).slider.getLookAndFeel(), &EditorProbe::knobLookAndFeel (*editor));

    expectNoAssertion ([&editor] { editor.reset(); });
}

TEST (EditorLifecycle, ClosingWhileTheRatioIsAutomatedFromAnotherThread)
{
    TarvicAudioProcessor processor;
    auto& ratio = *processor.apvts.getParameter ("ratio");
    std::atomic<bool> running { true };

    std::thread automation ([&]
    {
        for (int i = 0; running; ++i)
            ratio.setValueNotifyingHost (static_cast<float> (i % 5) / 4.0f);
    });

    expectNoAssertion ([&processor]
    {
        for (int i = 0; i < 100; ++i)
        {
            auto editor = std::make_unique<TarvicAudioProcessorEditor> (processor);
            pumpMessages (i % 2);
            editor.reset();
        }
    });

    running = false;
    automation.join();
    pumpMessages (50);
}
