# Mends the LV2 description that the framework writes into the bundle at build
# time (run as a post-build step after the framework's own, with -DBUNDLE=...
# -DINTEGER_PARAMETERS=a;b -DTOGGLE_PARAMETERS=c). What it mends:
# - the maintainer's address is written as a relative IRI, which resolves to a
#   file inside the bundle: it becomes a mailto: IRI;
# - the plug-in is not declared a doap:Project, the domain of its doap data;
# - parameters: stepped ones are described as a float range and toggles carry
#   port properties, which belong to ports only; they get the atom:Int and
#   atom:Bool ranges that hosts read as stepped and as switches;
# - the UI lists a feature as extension data and extension data as a feature;
# - the presets' program property is used but never defined.
# Each replacement must find its text, so that a change in the framework's
# output is noticed here rather than shipped half-mended.

function(replace_once file_var from to what)
    string(FIND "${${file_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "LV2 description: cannot find ${what} in the framework's output")
    endif()
    string(REPLACE "${from}" "${to}" result "${${file_var}}")
    set(${file_var} "${result}" PARENT_SCOPE)
endfunction()

# Like replace_once, for a regular expression.
function(regex_replace_once file_var regex to what)
    string(REGEX REPLACE "${regex}" "${to}" result "${${file_var}}")
    if(result STREQUAL "${${file_var}}")
        message(FATAL_ERROR "LV2 description: cannot find ${what} in the framework's output")
    endif()
    set(${file_var} "${result}" PARENT_SCOPE)
endfunction()

set(tab "\t")

file(READ "${BUNDLE}/dsp.ttl" dsp)
regex_replace_once(dsp "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" "the maintainer's address")
replace_once(dsp "${tab}a lv2:InstrumentPlugin ;" "${tab}a lv2:InstrumentPlugin , doap:Project ;" "the plug-in's class")

set(parameter "a lv2:Parameter ;\n${tab}rdfs:label \"[^\"]*\" ;\n${tab}rdfs:range")
foreach(symbol ${INTEGER_PARAMETERS})
    regex_replace_once(dsp "(plug:${symbol}\n${tab}${parameter}) atom:Float ;" "\\1 atom:Int ;"
                       "the range of parameter ${symbol}")
endforeach()
foreach(symbol ${TOGGLE_PARAMETERS})
    regex_replace_once(dsp "(plug:${symbol}\n${tab}${parameter}) atom:Float ;([^.]*)\n${tab}lv2:portProperty lv2:enumeration , lv2:toggled ;"
                       "\\1 atom:Bool ;\\2" "the range and properties of parameter ${symbol}")
endforeach()
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
replace_once(ui "${tab}${tab}opts:interface ,\n${tab}${tab}ui:noUserResize ,\n${tab}${tab}ui:resize ;"
                "${tab}${tab}opts:interface ,\n${tab}${tab}ui:resize ;" "the UI's extension data")
replace_once(ui "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:interface ,\n${tab}${tab}opts:options ;"
                "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:options ;" "the UI's optional features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX MATCH "<[^>]+:Program>" program "${manifest}")
if(NOT program)
    message(FATAL_ERROR "LV2 description: cannot find the presets' program property")
endif()
replace_once(manifest "@prefix xsd:" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:" "the prefixes")
string(APPEND manifest "${program}\n${tab}a rdf:Property ;\n${tab}rdfs:label \"program\" ;\n${tab}rdfs:comment \"The index of the program that a preset selects.\" ;\n${tab}rdfs:range xsd:int .\n")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
