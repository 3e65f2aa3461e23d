/*
 * Draws a wrapped message beside a settings button, and tells its owner how tall the strip must be
 * for it. Measuring and painting share textArea and layoutFor, so both wrap at the same width. A
 * new message only repaints: the owner has to ask for the height again and resize.
 */
#include "standalone/DeviceNotice.h"

#include <cmath>

DeviceNotice::DeviceNotice (std::function<void()> openSettings)
{
    setOpaque (true);
    settings.onClick = std::move (openSettings);
    addAndMakeVisible (settings);
}

void DeviceNotice::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    setTitle (message);
    repaint();
}

int DeviceNotice::preferredHeight (int width) const
{
    // Never lower than the button's 22 pixels: a one-line text gives 22 + 12 = 34, one 30.2 high
    // gives 31 + 12 = 43.
    return juce::jmax (22, (int) std::ceil (layoutFor (textArea (width).getWidth()).getHeight())) + 2 * margin;
}

void DeviceNotice::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromTop (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);

    const auto area = textArea (getWidth()).withHeight (getHeight() - 2 * margin).toFloat();
    const auto layout = layoutFor ((int) area.getWidth());
    layout.draw (g, area.withSizeKeepingCentre (area.getWidth(), layout.getHeight()));
}

void DeviceNotice::resized()
{
    settings.setBounds (getLocalBounds().reduced (margin).removeFromRight (buttonWidth).withSizeKeepingCentre (buttonWidth, 22));
}

juce::Rectangle<int> DeviceNotice::textArea (int width)
{
    // Three margins: left, between text and button, and right. A width of 400 leaves 400 - 18 - 78
    // = 304.
    return juce::Rectangle<int> (margin, margin, juce::jmax (1, width - 3 * margin - buttonWidth), 0);
}

juce::TextLayout DeviceNotice::layoutFor (int width) const
{
    juce::AttributedString text (message);
    text.setFont (juce::Font (14.0f));
    text.setColour (juce::Colours::black);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) width);
    return layout;
}
