# Identity of the plug-in and the settings shared by the VST3 and VST2 builds.
# Every value a host sees about who made Tonkel lives here.

set(TONKEL_PRODUCT_NAME      "Tonkel")
set(TONKEL_COMPANY_NAME      "brasswren")
set(TONKEL_MANUFACTURER_CODE "Bwrn")
set(TONKEL_PLUGIN_CODE       "Tnkl")
set(TONKEL_VERSION           "1.0.0")
set(TONKEL_SUPPORT_EMAIL     "support@brasswren.example")
set(TONKEL_WEBSITE           "https://brasswren.example")

# The LV2 plug-in's URI. Hosts store it in their sessions: it never changes
# once released. A URN, so that it holds no dot (validators read an argument
# with a dot as a file path).
set(TONKEL_LV2_URI           "urn:brasswren:tonkel")
