#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A strip below the editor, in the framework's own notification colours, that
// says which device is missing and leads to the settings. It never covers the
// editor: the window grows by its height while it shows.
class DeviceNotice : public juce::Component
{
public:
    explicit DeviceNotice (std::function<void()> openSettings);

    void setMessage (const juce::String& newMessage);
    juce::String getMessage() const { return message; }

    // Tall enough for the message wrapped at this width.
    int preferredHeight (int width) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static constexpr int margin = 6, buttonWidth = 78;

    static juce::Rectangle<int> textArea (int width);

    // Wrapped at word breaks, as the strip is drawn and measured.
    juce::TextLayout layoutFor (int width) const;

    juce::String message;
    juce::TextButton settings { "Settings..." };
};
