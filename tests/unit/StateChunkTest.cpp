/*
 * Pins the processor's saved state chunk and the rules by which a restore accepts or refuses one.
 * A fresh save must match a checked-in fixture byte for byte and have the layout of 4 magic bytes,
 * a little-endian 32-bit text length, single-line XML text and a zero byte. Hand-built chunks,
 * from truncated headers to hostile XML and out-of-range numbers, are each restored into a
 * processor first set to `before`; then its plain values and its next save are compared with the
 * case's expectations. That next save must itself restore to the same values in a second
 * processor, and a round trip between two instances must reproduce the chunk exactly.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstdlib>
#include <vector>

namespace
{
    // Parameter values in the order of parameterIds, as plain values (dB, ms, choice index).
    using Values = std::array<float, 5>;

    // Every helper indexes this list and a Values array with the same i, so the two orders must
    // change together.
    const char* const parameterIds[] = { "input", "attack", "release", "ratio", "output" };

    // The plain values of a fresh processor; the layout test checks the same numbers in the saved
    // XML.
    constexpr Values defaults { 0.0f, 0.2f, 250.0f, 0.0f, 0.0f };

    // Values a processor holds before each restore, so that "unchanged" differs from "default".
    constexpr Values before { 12.0f, 0.5f, 400.0f, 2.0f, -6.0f };

    // Reads each parameter's plain, unnormalised value from the tree's atomic, so the result
    // compares directly with Values literals.
    Values valuesOf (TarvicAudioProcessor& processor)
    {
        Values values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.apvts.getRawParameterValue (parameterIds[i])->load();

        return values;
    }

    // setValueNotifyingHost takes a normalised value, so each plain value is first converted to
    // its parameter's 0..1 form.
    void setValues (TarvicAudioProcessor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (parameterIds[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    // The tolerance is absolute below magnitude 1 and relative above it: expected 1000 allows
    // ±0.1, expected 0.2 allows ±0.0001.
    void expectValues (const Values& actual, const Values& expected, const juce::String& context)
    {
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-4f * std::max (1.0f, std::abs (expected[i])))
                << context << ": " << parameterIds[i];
    }

    // Saving into a new, empty block gives the chunk and nothing else.
    juce::MemoryBlock chunkOf (TarvicAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Returns the size − 9 bytes between the 8-byte header and the final zero byte, ignoring the
    // header's length field; a chunk of 9 bytes or fewer gives an empty string.
    juce::String textOf (const juce::MemoryBlock& chunk)
    {
        return chunk.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9)
                                   : juce::String();
    }

    // Writes the value little-endian, so 0x12345678 becomes the bytes 78 56 34 12; the block must
    // already hold offset + 4 bytes.
    void putInt32 (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            block[offset + i] = static_cast<char> ((value >> (8 * i)) & 0xff);
    }

    /** A chunk built by hand: "VC2!", the text's byte count (or the given length field), the text, a zero. */
    juce::MemoryBlock chunkWithText (const juce::String& text, std::optional<juce::uint32> lengthField = {})
    {
        const auto utf8 = text.toRawUTF8();
        // The length field counts UTF-8 bytes, not characters.
        const auto n = static_cast<juce::uint32> (text.getNumBytesAsUTF8());

        // The four dots only reserve the length field, which putInt32 overwrites; a given
        // lengthField lets a case disagree with the real text size.
        juce::MemoryBlock block ("VC2!....", 8);
        putInt32 (block, 4, lengthField.value_or (n));
        block.append (utf8, n);
        // The empty literal's own terminator is the single zero byte that ends a chunk.
        block.append ("", 1);
        return block;
    }

    // Builds the text the way a save writes it: declaration, one space, then the root on the same
    // line. rootTag goes verbatim into both tags, so an attribute in it also lands in the closing
    // tag.
    juce::String stateText (const juce::String& rootTag, const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</" + rootTag + ">";
    }

    juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    // The five children in alphabetical order of id, as a save writes them; allFiveValues holds
    // the same numbers in parameterIds order.
    const juce::String allFive = param ("attack", "0.8") + param ("input", "20") + param ("output", "5")
                                 + param ("ratio", "3") + param ("release", "1000");
    constexpr Values allFiveValues { 20.0f, 0.8f, 1000.0f, 3.0f, 5.0f };

    juce::File fixtureFile()
    {
#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 keeps the unsnapped default attack, written as 0.199999988079071: one byte shorter.
        return juce::File (TARVIC_SOURCE_DIR).getChildFile ("tests/fixtures/fresh-state-juce8.bin");
#else
        // Resolved from TARVIC_SOURCE_DIR, so the test finds the fixture whatever directory it
        // runs in.
        return juce::File (TARVIC_SOURCE_DIR).getChildFile ("tests/fixtures/fresh-state.bin");
#endif
    }
} // namespace

//==============================================================================
TEST (StateChunk, FreshProcessorWritesTheCheckedInChunk)
{
    TarvicAudioProcessor processor;
    const auto chunk = chunkOf (processor);

    // TARVIC_WRITE_FIXTURES=1 rewrites the fixture after a deliberate change of format; inspect it before checking it in.
    if (std::getenv ("TARVIC_WRITE_FIXTURES") != nullptr)
    {
        // The write comes before the load, so a run with the variable set compares the chunk with
        // itself and passes; the comparison only bites when it is unset.
        ASSERT_TRUE (fixtureFile().replaceWithData (chunk.getData(), chunk.getSize()));
    }

    juce::MemoryBlock fixture;
    ASSERT_TRUE (fixtureFile().loadFileAsData (fixture)) << fixtureFile().getFullPathName();
    // Byte equality: any change in attribute order, number formatting or whitespace fails here.
    EXPECT_EQ (chunk, fixture);
}

TEST (StateChunk, FreshChunkHasTheDocumentedLayout)
{
    TarvicAudioProcessor processor;
    const auto chunk = chunkOf (processor);
    const auto* data = static_cast<const juce::uint8*> (chunk.getData());
    const auto size = chunk.getSize();

    // More than 9 bytes guarantees some text between the header and the terminator.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 4), "VC2!");
    // The magic read as a little-endian int: 'V' 0x56, 'C' 0x43, '2' 0x32 and '!' 0x21 give
    // 0x21324356.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data), 0x21324356u);
    // The length field counts the text alone: total size minus the 8 header bytes and the
    // terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 4), static_cast<juce::uint32> (size - 9));
    EXPECT_EQ (data[size - 1], 0);

    const auto text = textOf (chunk);
    EXPECT_EQ (text.getNumBytesAsUTF8(), size - 9);
    // The whole text is one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"attack\" value=\""));
    EXPECT_TRUE (text.endsWith ("/></PARAMETERS>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // Children come sorted by id, not in parameterIds order; expectedDefaults follows the sorted
    // order.
    const char* const expectedOrder[] = { "attack", "input", "output", "ratio", "release" };
    const double expectedDefaults[] = { 0.2, 0.0, 0.0, 0.0, 250.0 };
    ASSERT_EQ (xml->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeValue (0), expectedOrder[i]);
        EXPECT_EQ (child->getAttributeName (1), "value");
        // Compared as a number with a tolerance, since the written attack may be a float's decimal
        // expansion rather than "0.2".
        EXPECT_NEAR (child->getAttributeValue (1).getDoubleValue(), expectedDefaults[i], 1.0e-7);
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
}

TEST (StateChunk, SaveReplacesWhateverTheBlockHeld)
{
    TarvicAudioProcessor processor;
    // The block starts as 1000 bytes of 0x5a. It must end up equal to a fresh save, so saving
    // neither appends to it nor keeps any tail of it.
    juce::MemoryBlock block (1000);
    block.fillWith (0x5a);
    processor.getStateInformation (block);
    EXPECT_EQ (block, chunkOf (processor));
}

//==============================================================================
namespace
{
    // One restore scenario: the chunk to restore, the plain values expected afterwards, and
    // fragments that the following save must contain.
    struct RestoreCase
    {
        juce::String name;
        juce::MemoryBlock chunk;
        Values expected;
        // When this is empty and expected is `before`, the test instead demands that the next save
        // be byte-identical to the one taken before the restore.
        std::vector<juce::String> nextSaveContains {};
    };

    std::vector<RestoreCase> restoreCases()
    {
        // A well-formed chunk with all five values; many cases below copy and damage it.
        const auto valid = chunkWithText (stateText ("PARAMETERS", allFive));

        std::vector<RestoreCase> cases;

        // Prefixes of 0 to 8 bytes never get past the header, so nothing may change.
        for (size_t size = 0; size <= 8; ++size)
            cases.push_back ({ "first " + juce::String (size) + " bytes of a valid chunk",
                               juce::MemoryBlock (valid.getData(), size), before });

        // Zero-initialised: header-sized, but with neither magic nor length.
        cases.push_back ({ "eight zero bytes", juce::MemoryBlock (8, true), before });
        cases.push_back ({ "XML text without the header", juce::MemoryBlock (stateText ("PARAMETERS", allFive).toRawUTF8(),
                                                                             stateText ("PARAMETERS", allFive).getNumBytesAsUTF8()),
                           before });

        auto wrongMagic = valid;
        // Index 3 is the '!' of the magic.
        wrongMagic[3] = '?';
        cases.push_back ({ "another magic", wrongMagic, before });

        // These three lengths must be refused, while the cases further down with a length larger
        // than the data, up to 0x7fffffff, must restore.
        cases.push_back ({ "length field 0", chunkWithText (stateText ("PARAMETERS", allFive), 0u), before });
        cases.push_back ({ "length field -1", chunkWithText (stateText ("PARAMETERS", allFive), 0xffffffffu), before });
        cases.push_back ({ "length field with only the top bit", chunkWithText (stateText ("PARAMETERS", allFive), 0x80000000u), before });
        cases.push_back ({ "text that is no XML", chunkWithText ("all the settings, trust me"), before });
        // A UTF-8 lead byte without its continuation bytes, at the end of the text and inside it.
        auto leadByteAtEnd = valid;
        // Index size − 2 is the last text byte, the '>' of the closing root tag, just ahead of the
        // terminator.
        leadByteAtEnd[leadByteAtEnd.getSize() - 2] = static_cast<char> (0xf5);
        cases.push_back ({ "text ending in a cut-off UTF-8 sequence", leadByteAtEnd, before });

        auto leadByteInside = valid;
        // Chunk byte 60 is text byte 52. The 38-byte declaration, a space and the 12-byte
        // "<PARAMETERS>" put the first PARAM's '<' at 51, so 0xe2 replaces its 'P' and is followed
        // by "AR".
        leadByteInside[60] = static_cast<char> (0xe2);
        cases.push_back ({ "text with a cut-off UTF-8 sequence inside", leadByteInside, before });

        // Well-formed to a lax reader but not UTF-8: an overlong form (0xc1 0xb2 for 'r') and an
        // encoded surrogate (0xed 0xa0 0x80), each in the name of the first PARAM element.
        const auto firstParam = [&valid]
        {
            const auto* begin = static_cast<const char*> (valid.getData());
            const char tag[] = "<PARAM ";
            // Offset of "<PARAM " in the whole chunk, header included. The space keeps
            // "<PARAMETERS>" from matching, and tag + 7 leaves the literal's zero out of the
            // search.
            return static_cast<size_t> (std::search (begin, begin + valid.getSize(), tag, tag + 7) - begin);
        }();

        auto overlong = valid;
        // Offsets 4 and 5 are the "AM" of "<PARAM", so the name becomes "PAR" followed by the
        // two-byte form.
        overlong[firstParam + 4] = static_cast<char> (0xc1);
        overlong[firstParam + 5] = static_cast<char> (0xb2);
        cases.push_back ({ "an overlong UTF-8 form in an element name", overlong, before });

        auto surrogate = valid;
        // Offsets 3 to 5 are "RAM", so the name becomes "PA" followed by the three bytes.
        surrogate[firstParam + 3] = static_cast<char> (0xed);
        surrogate[firstParam + 4] = static_cast<char> (0xa0);
        surrogate[firstParam + 5] = static_cast<char> (0x80);
        cases.push_back ({ "an encoded surrogate in an element name", surrogate, before });
        cases.push_back ({ "a processing instruction followed by text inside the root",
                           chunkWithText (stateText ("PARAMETERS", allFive + "<?tarvic x?>text")), before });
        // Deep nesting inside an otherwise valid root must refuse the whole chunk.
        cases.push_back ({ "elements nested 5000 deep",
                           chunkWithText (stateText ("PARAMETERS", allFive + juce::String::repeatedString ("<a>", 5000)
                                                                      + juce::String::repeatedString ("</a>", 5000))),
                           before });
        // fromFirstOccurrenceOf drops the XML declaration, so the DOCTYPE leads the text. input's
        // value is reachable only through the declared entity, and the chunk must still be
        // refused.
        cases.push_back ({ "a document type declaration",
                           chunkWithText ("<!DOCTYPE PARAMETERS [<!ENTITY v \"9\">]>" + stateText ("PARAMETERS", param ("input", "&v;"))
                                                                                               .fromFirstOccurrenceOf ("> ", false, false)),
                           before });
        // Without a document type declaration only XML's predefined entities and character
        // references to real characters are allowed; anything else makes the text unreadable.
        cases.push_back ({ "a character reference cut off at the end of the text",
                           chunkWithText (stateText ("PARAMETERS", allFive) + "&#x"), before });
        cases.push_back ({ "an undeclared entity", chunkWithText (stateText ("PARAMETERS", allFive + "<Note text=\"&tarvic;\"/>")), before });
        cases.push_back ({ "an undeclared entity whose name starts an element",
                           chunkWithText (stateText ("PARAMETERS", allFive + "&<P a=\"1\";")), before });
        cases.push_back ({ "a character reference to zero", chunkWithText (stateText ("PARAMETERS", allFive + "<Note text=\"&#0;\"/>")), before });
        cases.push_back ({ "a character reference to a surrogate", chunkWithText (stateText ("PARAMETERS", allFive + "<Note text=\"&#xD800;\"/>")), before });
        // The one entity case that restores. The Note element survives as an unknown child, and
        // the next save writes &apos; as a plain quote and the references 65 and 0x42 as the
        // letters A and B.
        cases.push_back ({ "predefined entities and character references",
                           chunkWithText (stateText ("PARAMETERS", allFive + "<Note text=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>")), allFiveValues,
                           { "<Note text=\"&amp;&lt;&gt;&quot;'AB\"/>" } });
        {
            // An escape cut short just before a zero byte, with more text after that byte: the
            // reader steps over the zero, and must not find the rest of the chunk there.
            auto text = juce::MemoryBlock ("<PARAMETERS>&#x4a", 17);
            // 24 bytes: the literal's 23 characters plus its own terminator, so the text ends in a
            // zero byte like any chunk.
            text.append ("\0<?x?>text</PARAMETERS>", 24);
            // The length field is 17 + 24 = 41. setSize (8) then drops the empty text's
            // terminator, so the raw bytes follow the header directly.
            auto chunk = chunkWithText ({}, static_cast<juce::uint32> (text.getSize()));
            chunk.setSize (8);
            chunk.append (text.getData(), text.getSize());
            cases.push_back ({ "an escape cut short before a zero byte, text after it", chunk, before });
        }
        cases.push_back ({ "root element never closed", chunkWithText ("<PARAMETERS>" + allFive), before });
        // The length field claims only half of the text's bytes; restore must refuse even though
        // the whole text follows.
        cases.push_back ({ "length field cutting the text in half",
                           chunkWithText (stateText ("PARAMETERS", allFive), (juce::uint32) stateText ("PARAMETERS", allFive).getNumBytesAsUTF8() / 2),
                           before });
        // The root must be PARAMETERS, in some letter case, and must be the document's root
        // itself, as the next case shows.
        cases.push_back ({ "another plug-in's root tag", chunkWithText (stateText ("OtherPluginState", allFive)), before });
        cases.push_back ({ "a PARAMETERS element below another root",
                           chunkWithText ("<State>" + stateText ("PARAMETERS", allFive).fromFirstOccurrenceOf ("> ", false, false) + "</State>"),
                           before });

        cases.push_back ({ "the valid chunk", valid, allFiveValues, { "<PARAMETERS>" } });
        // The root tag matches whatever its letter case, and the next save keeps the tag as
        // written.
        cases.push_back ({ "root tag in lower case", chunkWithText (stateText ("parameters", allFive)), allFiveValues,
                           { "<parameters>", "</parameters>" } });
        cases.push_back ({ "root tag capitalised", chunkWithText (stateText ("Parameters", allFive)), allFiveValues,
                           { "<Parameters>", "</Parameters>" } });
        // The declaration, line breaks and indentation are all optional on input, though a save
        // never writes them.
        cases.push_back ({ "no declaration, line breaks and indentation",
                           chunkWithText ("<PARAMETERS>\n  " + allFive.replace ("/><", "/>\n  <") + "\n</PARAMETERS>\n"), allFiveValues });

        const auto validText = stateText ("PARAMETERS", allFive);
        // Lengths larger than the data are tolerated: this case and the next one restore all five
        // values, the next one even without the terminating zero.
        cases.push_back ({ "length field beyond the data", chunkWithText (validText, (juce::uint32) validText.getNumBytesAsUTF8() + 1000),
                           allFiveValues });

        auto unterminated = chunkWithText (validText, 0x7fffffffu);
        unterminated.setSize (unterminated.getSize() - 1);
        cases.push_back ({ "length field beyond the data, no terminator", unterminated, allFiveValues });

        // A missing child leaves its parameter at `before`, while a child without a value (next
        // case) resets it to the default.
        cases.push_back ({ "no ratio child",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "0.8") + param ("input", "20")
                                                                      + param ("output", "5") + param ("release", "1000"))),
                           { 20.0f, 0.8f, 1000.0f, before[3], 5.0f } });
        cases.push_back ({ "ratio child without a value",
                           chunkWithText (stateText ("PARAMETERS", allFive.replace (param ("ratio", "3"), "<PARAM id=\"ratio\"/>"))),
                           { 20.0f, 0.8f, 1000.0f, defaults[3], 5.0f } });
        cases.push_back ({ "only an input child", chunkWithText (stateText ("PARAMETERS", param ("input", "7"))),
                           { 7.0f, before[1], before[2], before[3], before[4] } });
        // An empty root changes nothing, and the next save equals the one taken before the
        // restore.
        cases.push_back ({ "empty root", chunkWithText ("<PARAMETERS/>"), before });

        // Unknown attributes and children survive into the next save in place. The replace
        // restores the plain closing tag, since stateText put the attribute there too.
        cases.push_back ({ "unknown children and attributes",
                           chunkWithText (stateText ("PARAMETERS version=\"3\"",
                                                     param ("drive", "0.5") + allFive + "<Window width=\"720\"/>")
                                              .replace ("</PARAMETERS version=\"3\">", "</PARAMETERS>")),
                           allFiveValues,
                           { "<PARAMETERS version=\"3\"><PARAM id=\"drive\" value=\"0.5\"/><PARAM id=\"attack\"", "<Window width=\"720\"/></PARAMETERS>" } });
        // Identifiers match case-sensitively: "Input" sets nothing, yet the child stays in the
        // tree and reappears in the next save.
        cases.push_back ({ "identifier in another letter case binds nothing",
                           chunkWithText (stateText ("PARAMETERS", param ("Input", "30"))), before, { "<PARAM id=\"Input\" value=\"30\"/>" } });
        cases.push_back ({ "the child's tag plays no part",
                           chunkWithText (stateText ("PARAMETERS", "<Knob id=\"input\" value=\"9\"/>")),
                           { 9.0f, before[1], before[2], before[3], before[4] } });
        // The next save keeps the children in the restored order rather than sorting them again.
        cases.push_back ({ "children in another order",
                           chunkWithText (stateText ("PARAMETERS", param ("release", "1000") + param ("ratio", "3") + param ("output", "5")
                                                                      + param ("input", "20") + param ("attack", "0.8"))),
                           allFiveValues, { "<PARAMETERS><PARAM id=\"release\"" } });

        // Values are clamped to each range's top: input 99 to 40, attack 5 to 1, release 5000 to
        // 1200, ratio 9 to index 4, output 60 to 20.
        cases.push_back ({ "values above their ranges",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "5") + param ("input", "99") + param ("output", "60")
                                                                      + param ("ratio", "9") + param ("release", "5000"))),
                           { 40.0f, 1.0f, 1200.0f, 4.0f, 20.0f } });
        // Huge exponents still count by sign and size: attack goes to its top of 1, input to 0 and
        // output to −20. "1e0000000000000003" is 1e3, so release is 1000.
        cases.push_back ({ "exponents too long for an int",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "1e390000036954") + param ("input", "5e-3900000000")
                                                                      + param ("output", "-1e3900000000") + param ("ratio", "3")
                                                                      + param ("release", "1e0000000000000003"))),
                           { 0.0f, 1.0f, 1000.0f, 3.0f, -20.0f } });
        // The bottoms of the ranges: input 0, attack 0.02, release 10, ratio index 0, output −20.
        cases.push_back ({ "values below their ranges",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "0") + param ("input", "-3") + param ("output", "-1e30")
                                                                      + param ("ratio", "-2") + param ("release", "1"))),
                           { 0.0f, 0.02f, 10.0f, 0.0f, -20.0f } });
        // NaN in any spelling counts as a missing value, so each parameter returns to its default,
        // not to `before`.
        cases.push_back ({ "values that read as NaN count as missing",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "nan") + param ("input", "NaN") + param ("output", "-nan")
                                                                      + param ("ratio", "nan") + param ("release", "nan"))),
                           defaults });
        // Within one element only the first id and the first value count, so output takes 5, input
        // takes 7, and release keeps `before`. The next save writes each element with just those
        // two attributes.
        cases.push_back ({ "an element repeating attributes counts with the first of each",
                           chunkWithText (stateText ("PARAMETERS", "<PARAM id=\"output\" value=\"5\" id=\"release\" value=\"nan\"/>"
                                                                      "<PARAM id=\"input\" value=\"7\" value=\"8\"/>")),
                           { 7.0f, before[1], before[2], before[3], 5.0f },
                           { "<PARAM id=\"output\" value=\"5\"/><PARAM id=\"input\" value=\"7\"/>" } });
        // Infinities clamp like any out-of-range value: +inf and 1e999 go to the top, −inf and
        // −1e999 to the bottom.
        cases.push_back ({ "infinite values kept in range",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "inf") + param ("input", "-inf") + param ("output", "1e999")
                                                                      + param ("ratio", "inf") + param ("release", "-1e999"))),
                           { 0.0f, 1.0f, 10.0f, 4.0f, 20.0f } });
        // Text that is no number reads as 0, which then clamps: attack becomes 0.02 and release
        // 10, while the other three stay at 0.
        cases.push_back ({ "values that are not numbers read as 0, then kept in range",
                           chunkWithText (stateText ("PARAMETERS", param ("attack", "fast") + param ("input", "") + param ("output", "loud")
                                                                      + param ("ratio", "all") + param ("release", "slow"))),
                           { 0.0f, 0.02f, 10.0f, 0.0f, 0.0f } });

        return cases;
    }
} // namespace

TEST (StateChunk, RestoreFollowsTheChunkRules)
{
    for (const auto& c : restoreCases())
    {
        // A fresh processor per case, set to `before`, so a refused chunk shows as unchanged
        // values rather than as defaults.
        TarvicAudioProcessor processor;
        setValues (processor, before);
        // The reference for "untouched": the save before the restore.
        const auto saved = chunkOf (processor);

        processor.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        expectValues (valuesOf (processor), c.expected, c.name);

        const auto next = chunkOf (processor);

        // Only cases that expect `before` and list no fragments demand identity; the lower-case
        // identifier case also leaves the values alone but rewrites the tree.
        if (c.expected == before && c.nextSaveContains.empty())
        {
            EXPECT_EQ (next, saved) << c.name << ": the state tree must stay untouched";
        }

        for (const auto& fragment : c.nextSaveContains)
            EXPECT_TRUE (textOf (next).contains (fragment)) << c.name << ": " << fragment << " missing from " << textOf (next);

        // Whatever was restored, the next save is a chunk that restores to the same values elsewhere.
        TarvicAudioProcessor other;
        // Whatever a lax restore accepted must be saved in a form that a fresh processor reads
        // back to exactly these values.
        other.setStateInformation (next.getData(), (int) next.getSize());
        auto expectedElsewhere = valuesOf (processor);
#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 leaves a value alone when the restored one is within float tolerance of it, so a fresh
        // processor keeps its unsnapped default attack, one float step below the restored 0.2.
        if (expectedElsewhere[1] == defaults[1])
            expectedElsewhere[1] = 0.199999988f;
#endif
        // Exact float equality here, not expectValues' tolerance.
        EXPECT_EQ (valuesOf (other), expectedElsewhere) << c.name;
    }
}

TEST (StateChunk, RoundTripBetweenTwoInstances)
{
    // Arbitrary in-range values, every range's top, and every range's bottom: the same limits that
    // the clamping cases expect.
    const Values settings[] = {
        { 17.3f, 0.05f, 30.0f, 1.0f, -12.5f },
        { 40.0f, 1.0f, 1200.0f, 4.0f, 20.0f },
        { 0.0f, 0.02f, 10.0f, 0.0f, -20.0f },
    };

    for (const auto& values : settings)
    {
        TarvicAudioProcessor first;
        setValues (first, values);
        const auto chunk = chunkOf (first);

        TarvicAudioProcessor second;
        second.setStateInformation (chunk.getData(), (int) chunk.getSize());

        // Exact equality between the two instances, but only a tolerance against the requested
        // values, which pass through each parameter's normalised form.
        EXPECT_EQ (valuesOf (second), valuesOf (first));
        expectValues (valuesOf (second), values, "round trip");
        // Saving the restored instance must give the identical bytes.
        EXPECT_EQ (chunkOf (second), chunk);
    }
}
