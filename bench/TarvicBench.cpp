// Cost of one stereo frame through Tarvic's signal path, beside what a JUCE user would reach for
// instead (juce::dsp::Compressor) and beside a floor loop that makes only the per-frame calls that
// the signal path cannot avoid (one log10f and one powf). All three process the same 48 kHz
// stereo signal, a copy of it per block, at block sizes 32, 512 and 4096.

#include "TarvicAudioProcessor.h"
#include "TestSignal.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int signalLength = 4 * 48000;

    /** Four seconds of the tests' signal: noise at about -12 dBFS RMS, its level swinging
        between 0 and -24 dB every two seconds, so the envelope moves through the knee. */
    const juce::AudioBuffer<float>& testSignal()
    {
        static const auto signal = []
        {
            juce::AudioBuffer<float> buffer (2, signalLength);
            TestSignal source (sampleRate);
            source.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), signalLength);
            return buffer;
        }();

        return signal;
    }

    /** Hands out consecutive blocks of the signal, copied into a work buffer, wrapping at its end. */
    class BlockSource
    {
    public:
        explicit BlockSource (int blockSizeToUse) : blockSize (blockSizeToUse), block (2, blockSizeToUse) {}

        juce::AudioBuffer<float>& next()
        {
            if (position + blockSize > signalLength)
                position = 0;

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, testSignal(), channel, position, blockSize);

            position += blockSize;
            return block;
        }

    private:
        int blockSize, position = 0;
        juce::AudioBuffer<float> block;
    };

    void addFrameCounters (benchmark::State& state, int blockSize)
    {
        const auto frames = (double) state.iterations() * blockSize;
        state.counters["block"] = blockSize;
        state.counters["s/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    //==============================================================================
    void tarvicProcessBlock (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        TarvicAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        BlockSource source (blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            auto& block = source.next();
            processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        addFrameCounters (state, blockSize);
    }

    void juceDspCompressor (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        juce::dsp::Compressor<float> compressor;
        compressor.setThreshold (-18.0f);
        compressor.setRatio (4.0f);
        compressor.setAttack (0.2f);
        compressor.setRelease (250.0f);
        compressor.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        BlockSource source (blockSize);

        for (auto _ : state)
        {
            const juce::ScopedNoDenormals noDenormals;
            auto& block = source.next();
            juce::dsp::AudioBlock<float> audio (block);
            compressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        addFrameCounters (state, blockSize);
    }

    /** One log10f of the frame's peak and one powf of it, applied to both channels. */
    void floorLoop (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        BlockSource source (blockSize);

        for (auto _ : state)
        {
            const juce::ScopedNoDenormals noDenormals;
            auto& block = source.next();
            auto* left = block.getWritePointer (0);
            auto* right = block.getWritePointer (1);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto peak = std::max (std::abs (left[i]), std::abs (right[i])) + 1.0e-9f;
                const auto g = powf (10.0f, -0.05f * log10f (peak));
                left[i] *= g;
                right[i] *= g;
            }

            benchmark::DoNotOptimize (left);
        }

        addFrameCounters (state, blockSize);
    }

    const std::vector<std::int64_t> blockSizes { 32, 512, 4096 };

    //==============================================================================
    /** The console report, then a table of ns per frame, times real time and the ratios. */
    class SummaryReporter : public benchmark::ConsoleReporter
    {
    public:
        /** Colours only on a terminal (a reporter of one's own does not follow --benchmark_color). */
        SummaryReporter() : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // Repetitions are kept one by one; with --benchmark_report_aggregates_only only their
            // median arrives, and it stands in for them.
            for (const auto& run : runs)
            {
                if (run.error_occurred || run.iterations <= 0)
                    continue;

                const auto blockSize = run.counters.at ("block").value;
                const auto key = std::make_pair (run.run_name.function_name, (int) blockSize);
                const auto nsPerIteration = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier (benchmark::kNanosecond)
                                            / benchmark::GetTimeUnitMultiplier (run.time_unit);

                if (run.run_type == Run::RT_Iteration)
                    nsPerFrame[key].push_back (nsPerIteration / blockSize);
                else if (run.aggregate_name == "median")
                    medianNsPerFrame[key] = nsPerIteration / blockSize;
            }
        }

        void printSummary() const
        {
            std::printf ("\nns per stereo frame at 48 kHz (median of the repetitions), times real time in brackets\n");
            std::printf ("%6s  %22s  %22s  %22s  %8s  %8s\n", "block", "1 Tarvic", "2 dsp::Compressor", "3 log10f+powf", "1/2", "1/3");

            for (const auto blockSize : blockSizes)
            {
                const auto tarvic = median ("tarvicProcessBlock", (int) blockSize);
                const auto juceDsp = median ("juceDspCompressor", (int) blockSize);
                const auto floor = median ("floorLoop", (int) blockSize);

                std::printf ("%6d  %s  %s  %s  %s  %s\n", (int) blockSize, timing (tarvic).c_str(), timing (juceDsp).c_str(),
                             timing (floor).c_str(), ratio (tarvic, juceDsp).c_str(), ratio (tarvic, floor).c_str());
            }

            std::printf ("goals at block 512: 1/2 <= 1.0, 1/3 <= 1.3\n");
        }

    private:
        /** Zero stands for a benchmark that did not run (filtered out). */
        static std::string timing (double ns)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%10.2f (%8.0fx)", ns, 1.0e9 / (ns * sampleRate));
            return ns > 0.0 ? text : std::string (22, ' ');
        }

        static std::string ratio (double a, double b)
        {
            char text[16];
            std::snprintf (text, sizeof (text), "%8.3f", a / b);
            return a > 0.0 && b > 0.0 ? text : std::string (8, ' ');
        }

        double median (const std::string& name, int blockSize) const
        {
            const auto found = nsPerFrame.find ({ name, blockSize });

            if (found == nsPerFrame.end())
            {
                const auto aggregate = medianNsPerFrame.find ({ name, blockSize });
                return aggregate != medianNsPerFrame.end() ? aggregate->second : 0.0;
            }

            auto values = found->second;
            std::sort (values.begin(), values.end());
            return values[values.size() / 2];
        }

        std::map<std::pair<std::string, int>, std::vector<double>> nsPerFrame;
        std::map<std::pair<std::string, int>, double> medianNsPerFrame;
    };
} // namespace

BENCHMARK (tarvicProcessBlock)->ArgName ("block")->ArgsProduct ({ blockSizes });
BENCHMARK (juceDspCompressor)->ArgName ("block")->ArgsProduct ({ blockSizes });
BENCHMARK (floorLoop)->ArgName ("block")->ArgsProduct ({ blockSizes });

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
