# Mends the LV2 description that the framework writes into the bundle at build
# time (run as a post-build step after the framework's own, with -DBUNDLE=...
# -DMODEL_HEADER=source/model/TonkelModel.h, whose parameter lines name each
# parameter and its role). It stops the build where the framework's output
# and the model's parameters disagree. What it mends:
# - the maintainer's address is written as a relative IRI, which resolves to a
#   file inside the bundle: it becomes a mailto: IRI;
# - the plug-in is not declared a doap:Project, the domain of its doap data;
# - the parameters are described as patch properties, which most LV2 hosts
#   neither save with a session nor show with their names: each becomes an
#   input control port instead (the library's LV2 layer serves them, see
#   source/formats/lv2/Lv2PluginLayer.h), after the framework's own ports, with the
#   parameter's identifier as its symbol (which never changes, since hosts
#   keep sessions by symbol), its name, range and default as the framework
#   wrote them (as decimals), and for the program parameter lv2:integer and
#   lv2:enumeration with one scale point per program, named as the presets
#   are, for a switch lv2:toggled with its two named states. The properties,
#   their patch:writable and patch:readable lists, and patch:Message on the
#   control ports go, so that no host shows a parameter twice;
# - the presets select a program through the state only: each also gets the
#   program parameter's port value, for hosts that apply a preset's ports
#   (a program selects the sound and nothing else, so a preset carries no
#   other port);
# - the framework's free-wheeling and enabled ports go, so that the
#   parameters' ports are the first control inputs (see below);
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

# The parameters, from the model's lines such as
#   inline constexpr Parameter sound { "sound", "Sound", ParameterRole::program };
# in the order hosts list them.
file(STRINGS "${MODEL_HEADER}" parameter_lines REGEX "^inline constexpr Parameter ")
set(parameter_ids "")
foreach(line ${parameter_lines})
    if(NOT line MATCHES "^inline constexpr Parameter [A-Za-z0-9_]+ { \"([^\"]+)\", \"([^\"]+)\", ParameterRole::([a-z]+) };$")
        message(FATAL_ERROR "LV2 description: cannot read the parameter line \"${line}\" of ${MODEL_HEADER}")
    endif()
    list(APPEND parameter_ids "${CMAKE_MATCH_1}")
    set(label_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    set(role_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_3 MATCHES "^(program|toggle)$")
        message(FATAL_ERROR "LV2 description: parameter ${CMAKE_MATCH_1} has a role this step does not know: ${CMAKE_MATCH_3}")
    endif()
endforeach()
if(NOT parameter_ids)
    message(FATAL_ERROR "LV2 description: ${MODEL_HEADER} names no parameters")
endif()

file(READ "${BUNDLE}/dsp.ttl" dsp)

# The framework describes the processor's parameters: the same ones, with the
# same names, in the same order.
# (Read without semicolons, which would split the elements of a CMake list.)
string(REPLACE ";" "," plain "${dsp}")
string(REGEX MATCHALL "plug:[A-Za-z0-9_]+\n\ta lv2:Parameter ,\n\trdfs:label \"[^\"]*\"" described "${plain}")
set(described_ids "")
foreach(statement ${described})
    string(REGEX MATCH "^plug:([A-Za-z0-9_]+)\n\ta lv2:Parameter ,\n\trdfs:label \"([^\"]*)\"" ignored "${statement}")
    list(APPEND described_ids "${CMAKE_MATCH_1}")
    if(NOT CMAKE_MATCH_2 STREQUAL "${label_of_${CMAKE_MATCH_1}}")
        message(FATAL_ERROR "LV2 description: parameter ${CMAKE_MATCH_1} is named \"${CMAKE_MATCH_2}\" by the plug-in and \"${label_of_${CMAKE_MATCH_1}}\" in ${MODEL_HEADER}")
    endif()
endforeach()
if(NOT described_ids STREQUAL parameter_ids)
    message(FATAL_ERROR "LV2 description: the plug-in has the parameters \"${described_ids}\", ${MODEL_HEADER} \"${parameter_ids}\"")
endif()

regex_replace_once(dsp "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" "the maintainer's address")
replace_once(dsp "${tab}a lv2:InstrumentPlugin ;" "${tab}a lv2:InstrumentPlugin , doap:Project ;" "the plug-in's class")

# A number as an xsd:decimal literal: "1" becomes "1.0".
function(as_decimal out_var number)
    if(NOT number MATCHES "^-?[0-9]+(\\.[0-9]+)?$")
        message(FATAL_ERROR "LV2 description: cannot read the number \"${number}\"")
    endif()
    if(NOT number MATCHES "\\.")
        string(APPEND number ".0")
    endif()
    set(${out_var} "${number}" PARENT_SCOPE)
endfunction()

# Takes the framework's statement about one parameter out of the text and
# sets <symbol>_label, _default, _minimum and _maximum (numbers as decimals)
# and, for a switch, <symbol>_states (its two scale points' labels) in the
# caller's scope.
function(take_parameter file_var symbol)
    string(FIND "${${file_var}}" "plug:${symbol}\n${tab}a lv2:Parameter ;\n" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR "LV2 description: cannot find parameter ${symbol} in the framework's output")
    endif()
    string(SUBSTRING "${${file_var}}" ${begin} -1 rest)
    string(FIND "${rest}" " .\n\n" length)
    if(length EQUAL -1)
        message(FATAL_ERROR "LV2 description: cannot find the end of parameter ${symbol}")
    endif()
    string(SUBSTRING "${rest}" 0 ${length} statement)

    set(number "(-?[0-9.]+)")
    if(NOT statement MATCHES "rdfs:label \"([^\"]*)\" ;\n${tab}rdfs:range atom:Float ;\n${tab}lv2:default ${number} ;\n${tab}lv2:minimum ${number} ;\n${tab}lv2:maximum ${number}")
        message(FATAL_ERROR "LV2 description: cannot read the label and range of parameter ${symbol}")
    endif()
    set(${symbol}_label "${CMAKE_MATCH_1}" PARENT_SCOPE)
    foreach(field default minimum maximum)
        if(field STREQUAL "default")
            as_decimal(value "${CMAKE_MATCH_2}")
        elseif(field STREQUAL "minimum")
            as_decimal(value "${CMAKE_MATCH_3}")
        else()
            as_decimal(value "${CMAKE_MATCH_4}")
        endif()
        set(${symbol}_${field} "${value}" PARENT_SCOPE)
    endforeach()

    # A switch: the framework's own scale points name its two states.
    if(statement MATCHES "lv2:scalePoint \\[\n${tab}${tab}rdfs:label \"([^\"]*)\" ;\n${tab}${tab}rdf:value 0 ;\n${tab}\\], \\[\n${tab}${tab}rdfs:label \"([^\"]*)\" ;\n${tab}${tab}rdf:value 1 ;")
        set(${symbol}_states "${CMAKE_MATCH_1};${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()

    string(SUBSTRING "${${file_var}}" 0 ${begin} head)
    math(EXPR end "${begin} + ${length} + 4")
    string(SUBSTRING "${${file_var}}" ${end} -1 tail)
    set(${file_var} "${head}${tail}" PARENT_SCOPE)
endfunction()

# The programs as the presets name them, in program order.
file(READ "${BUNDLE}/manifest.ttl" manifest)
# (Read without semicolons and brackets, which would split or join the
# elements of a CMake list.)
string(REGEX REPLACE "[];[]" "" plain "${manifest}")
string(REGEX MATCHALL "rdfs:label \"[^\"]*\" \n${tab}state:state +<[^>]+:Program> \"[0-9]+\"" presets "${plain}")
set(program_names "")
list(LENGTH presets program_count)
foreach(index RANGE 0 ${program_count})
    foreach(preset ${presets})
        if(preset MATCHES "\"${index}\"$" AND preset MATCHES "^rdfs:label \"([^\"]*)\"")
            list(APPEND program_names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
list(LENGTH program_names named_count)
if(program_count EQUAL 0 OR NOT named_count EQUAL program_count)
    message(FATAL_ERROR "LV2 description: cannot read the programs 0 to n-1 from the presets")
endif()
math(EXPR last_program "${program_count} - 1")

# The framework's free-wheeling and enabled ports, its last two, go. MusE
# (4.1) leaves a free-wheeling port out of its controls' automation without
# moving on in its list of them, so that no control after it takes a value
# that MusE holds for it (an automation lane, a switch in its generic window,
# a project's stored value) unless it comes first among the control inputs.
# And MusE keeps a project's control values by their place among the control
# inputs, not by symbol: a project saved before the parameters' ports existed
# holds the free-wheeling port's 0 in the first place and the enabled port's
# 1 in the second, which the sound and limit ports now take, as their
# defaults (a moved enabled port would take a stored 0 and silence the
# instrument). Neither port does anything here: the processor has no
# non-real-time mode and no bypass of its own, and hosts bypass it themselves.
foreach(designation freeWheeling enabled)
    regex_replace_once(dsp "${tab}\\] , \\[\n${tab}${tab}a lv2:InputPort , lv2:ControlPort ;\n${tab}${tab}lv2:designation lv2:${designation} ;\n(${tab}${tab}[^\n]*\n)*" ""
                       "the ${designation} port")
endforeach()

# The framework's ports, numbered from 0: the parameters' ports follow them.
string(REGEX MATCHALL "lv2:index [0-9]+" indices "${dsp}")
set(port_count 0)
foreach(statement ${indices})
    string(REGEX MATCH "lv2:index ([0-9]+)" ignored "${statement}")
    if(CMAKE_MATCH_1 GREATER_EQUAL port_count)
        math(EXPR port_count "${CMAKE_MATCH_1} + 1")
    endif()
endforeach()
list(LENGTH indices listed_count)
if(NOT listed_count EQUAL port_count)
    message(FATAL_ERROR "LV2 description: the framework's ports are not numbered 0 to n-1 without the ports taken out")
endif()

# One input control port per parameter, in the model's order.
set(ports "")
foreach(symbol ${parameter_ids})
    take_parameter(dsp ${symbol})
    string(APPEND ports "${tab}] , [\n"
        "${tab}${tab}a lv2:InputPort , lv2:ControlPort ;\n"
        "${tab}${tab}lv2:index ${port_count} ;\n"
        "${tab}${tab}lv2:symbol \"${symbol}\" ;\n"
        "${tab}${tab}lv2:name \"${${symbol}_label}\" ;\n"
        "${tab}${tab}lv2:default ${${symbol}_default} ;\n"
        "${tab}${tab}lv2:minimum ${${symbol}_minimum} ;\n"
        "${tab}${tab}lv2:maximum ${${symbol}_maximum} ;\n")
    math(EXPR port_count "${port_count} + 1")

    if(role_of_${symbol} STREQUAL "program")
        # One step per program, so that each scale point is one value of the range.
        if(NOT "${${symbol}_minimum}:${${symbol}_maximum}" STREQUAL "0.0:${last_program}.0")
            message(FATAL_ERROR "LV2 description: parameter ${symbol} does not range over the programs 0 to ${last_program}")
        endif()
        set(PROGRAM_PARAMETER ${symbol})
        set(properties "lv2:integer , lv2:enumeration")
        set(points "${program_names}")
    else()
        if(NOT ${symbol}_states OR NOT "${${symbol}_minimum}:${${symbol}_maximum}" STREQUAL "0.0:1.0")
            message(FATAL_ERROR "LV2 description: cannot find the two states of parameter ${symbol}")
        endif()
        set(properties "lv2:toggled")
        set(points "${${symbol}_states}")
    endif()

    string(APPEND ports "${tab}${tab}lv2:portProperty ${properties} ;\n${tab}${tab}lv2:scalePoint")
    set(separator " ")
    set(value 0)
    foreach(point ${points})
        string(APPEND ports "${separator}[\n${tab}${tab}${tab}rdfs:label \"${point}\" ;\n${tab}${tab}${tab}rdf:value ${value}.0 ;\n${tab}${tab}]")
        set(separator " , ")
        math(EXPR value "${value} + 1")
    endforeach()
    string(APPEND ports " ;\n")
endforeach()
replace_once(dsp "${tab}] ;\n${tab}opts:supportedOption" "${ports}${tab}] ;\n${tab}opts:supportedOption" "the end of the port list")

# The properties' lists, and patch messages on the control ports.
string(REPLACE ";" " ,\n${tab}${tab}plug:" listed "${parameter_ids}")
replace_once(dsp "${tab}patch:writable\n${tab}${tab}plug:${listed} ;\n${tab}patch:readable\n${tab}${tab}plug:${listed} ;\n" ""
             "the parameters' patch:writable and patch:readable lists")
replace_once(dsp "${tab}${tab}${tab}midi:MidiEvent ,\n${tab}${tab}${tab}patch:Message ,\n${tab}${tab}${tab}time:Position ;"
                 "${tab}${tab}${tab}midi:MidiEvent ,\n${tab}${tab}${tab}time:Position ;" "patch:Message on the control input")
replace_once(dsp "${tab}${tab}atom:supports\n${tab}${tab}${tab}patch:Message ;\n" "" "patch:Message on the control output")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
replace_once(ui "${tab}${tab}opts:interface ,\n${tab}${tab}ui:noUserResize ,\n${tab}${tab}ui:resize ;"
                "${tab}${tab}opts:interface ,\n${tab}${tab}ui:resize ;" "the UI's extension data")
replace_once(ui "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:interface ,\n${tab}${tab}opts:options ;"
                "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:options ;" "the UI's optional features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

# Each preset: the program parameter's port value beside the program.
string(REGEX MATCHALL "\n${tab}state:state \\[ <[^>]+:Program> \"[0-9]+\"\\^\\^xsd:int ; \\] \\." states "${manifest}")
list(LENGTH states state_count)
if(NOT state_count EQUAL program_count)
    message(FATAL_ERROR "LV2 description: cannot find the program of each preset")
endif()
string(REGEX REPLACE "(\n${tab}state:state \\[ <[^>]+:Program> \"([0-9]+)\"\\^\\^xsd:int ; \\] \\.)"
       "\n${tab}lv2:port [\n${tab}${tab}lv2:symbol \"${PROGRAM_PARAMETER}\" ;\n${tab}${tab}pset:value \\2.0 ;\n${tab}] ;\\1"
       manifest "${manifest}")

string(REGEX MATCH "<[^>]+:Program>" program "${manifest}")
if(NOT program)
    message(FATAL_ERROR "LV2 description: cannot find the presets' program property")
endif()
replace_once(manifest "@prefix xsd:" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:" "the prefixes")
string(APPEND manifest "${program}\n${tab}a rdf:Property ;\n${tab}rdfs:label \"program\" ;\n${tab}rdfs:comment \"The index of the program that a preset selects.\" ;\n${tab}rdfs:range xsd:int .\n")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
