# Mends the LV2 description that the framework writes into the bundle at build
# time (run as a post-build step after the framework's own, with -DBUNDLE=...
# -DMODEL_HEADER=source/TonkelModel.h, whose parameter lines name each
# parameter and its role). It stops the build where the framework's output
# and the model's parameters disagree. What it mends:
# - the maintainer's address is written as a relative IRI, which resolves to a
#   file inside the bundle: it becomes a mailto: IRI;
# - the plug-in is not declared a doap:Project, the domain of its doap data;
# - parameters: numbers are written as integers on an atom:Float range (a
#   host that reads the default by the range's type reads 1 as false), the
#   parameter that the programs select has no named values, and a toggle
#   carries port properties, which belong to ports only. Each keeps the
#   atom:Float range, the type the plug-in sends its values in (the one type
#   that hosts which take only the declared type and hosts which take only
#   floats both read); the program parameter gets one scale point per
#   program, named as the presets are, and a toggle its two named points;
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
set(PROGRAM_PARAMETER "")
set(TOGGLE_PARAMETERS "")
set(parameter_ids "")
foreach(line ${parameter_lines})
    if(NOT line MATCHES "^inline constexpr Parameter [A-Za-z0-9_]+ { \"([^\"]+)\", \"([^\"]+)\", ParameterRole::([a-z]+) };$")
        message(FATAL_ERROR "LV2 description: cannot read the parameter line \"${line}\" of ${MODEL_HEADER}")
    endif()
    list(APPEND parameter_ids "${CMAKE_MATCH_1}")
    set(label_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_3 STREQUAL "program")
        set(PROGRAM_PARAMETER "${CMAKE_MATCH_1}")
    elseif(CMAKE_MATCH_3 STREQUAL "toggle")
        list(APPEND TOGGLE_PARAMETERS "${CMAKE_MATCH_1}")
    else()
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

# Replaces the framework's statement about one parameter with one of ours:
# its label and range as the framework wrote them, the numbers as decimals,
# and the given scale points (a list of label=value).
function(rewrite_parameter file_var symbol points)
    string(FIND "${${file_var}}" "plug:${symbol}\n${tab}a lv2:Parameter ;\n" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR "LV2 description: cannot find parameter ${symbol} in the framework's output")
    endif()
    string(SUBSTRING "${${file_var}}" ${begin} -1 rest)
    string(FIND "${rest}" " .\n" length)
    string(SUBSTRING "${rest}" 0 ${length} statement)

    set(number "(-?[0-9.]+)")
    if(NOT statement MATCHES "rdfs:label (\"[^\"]*\") ;\n${tab}rdfs:range atom:Float ;\n${tab}lv2:default ${number} ;\n${tab}lv2:minimum ${number} ;\n${tab}lv2:maximum ${number}")
        message(FATAL_ERROR "LV2 description: cannot read the label and range of parameter ${symbol}")
    endif()
    set(label "${CMAKE_MATCH_1}")
    as_decimal(default "${CMAKE_MATCH_2}")
    as_decimal(minimum "${CMAKE_MATCH_3}")
    as_decimal(maximum "${CMAKE_MATCH_4}")

    set(text "plug:${symbol}\n${tab}a lv2:Parameter ;\n${tab}rdfs:label ${label} ;\n${tab}rdfs:range atom:Float ;\n")
    string(APPEND text "${tab}lv2:default ${default} ;\n${tab}lv2:minimum ${minimum} ;\n${tab}lv2:maximum ${maximum} ;\n")
    string(APPEND text "${tab}lv2:scalePoint")
    set(separator " ")
    foreach(point ${points})
        string(REGEX MATCH "^(.*)=([^=]*)$" ignored "${point}")
        as_decimal(value "${CMAKE_MATCH_2}")
        string(APPEND text "${separator}[\n${tab}${tab}rdfs:label \"${CMAKE_MATCH_1}\" ;\n${tab}${tab}rdf:value ${value} ;\n${tab}]")
        set(separator " , ")
    endforeach()

    string(SUBSTRING "${${file_var}}" 0 ${begin} head)
    math(EXPR end "${begin} + ${length}")
    string(SUBSTRING "${${file_var}}" ${end} -1 tail)
    set(${file_var} "${head}${text}${tail}" PARENT_SCOPE)
endfunction()

# The programs as the presets name them, in program order: "label=index" each.
file(READ "${BUNDLE}/manifest.ttl" manifest)
# (Read without semicolons and brackets, which would split or join the
# elements of a CMake list.)
string(REGEX REPLACE "[];[]" "" plain "${manifest}")
string(REGEX MATCHALL "rdfs:label \"[^\"]*\" \n${tab}state:state +<[^>]+:Program> \"[0-9]+\"" presets "${plain}")
set(program_points "")
list(LENGTH presets program_count)
foreach(index RANGE 0 ${program_count})
    foreach(preset ${presets})
        if(preset MATCHES "\"${index}\"$" AND preset MATCHES "^rdfs:label \"([^\"]*)\"")
            list(APPEND program_points "${CMAKE_MATCH_1}=${index}")
        endif()
    endforeach()
endforeach()
list(LENGTH program_points named_count)
if(program_count EQUAL 0 OR NOT named_count EQUAL program_count)
    message(FATAL_ERROR "LV2 description: cannot read the programs 0 to n-1 from the presets")
endif()

if(PROGRAM_PARAMETER)
    rewrite_parameter(dsp ${PROGRAM_PARAMETER} "${program_points}")
    # One step per program, so that each scale point is one value of the range.
    math(EXPR last_program "${program_count} - 1")
    string(FIND "${dsp}" "lv2:minimum 0.0 ;\n${tab}lv2:maximum ${last_program}.0 ;\n${tab}lv2:scalePoint" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "LV2 description: parameter ${PROGRAM_PARAMETER} does not range over the programs 0 to ${last_program}")
    endif()
endif()

foreach(symbol ${TOGGLE_PARAMETERS})
    # The framework's own scale points name the two states.
    string(REGEX MATCH "plug:${symbol}\n[^.]*lv2:scalePoint \\[\n${tab}${tab}rdfs:label \"([^\"]*)\" ;\n${tab}${tab}rdf:value 0 ;\n${tab}\\], \\[\n${tab}${tab}rdfs:label \"([^\"]*)\" ;\n${tab}${tab}rdf:value 1 ;"
           ignored "${dsp}")
    if(NOT CMAKE_MATCH_2)
        message(FATAL_ERROR "LV2 description: cannot find the two states of parameter ${symbol}")
    endif()
    rewrite_parameter(dsp ${symbol} "${CMAKE_MATCH_1}=0;${CMAKE_MATCH_2}=1")
endforeach()
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
replace_once(ui "${tab}${tab}opts:interface ,\n${tab}${tab}ui:noUserResize ,\n${tab}${tab}ui:resize ;"
                "${tab}${tab}opts:interface ,\n${tab}${tab}ui:resize ;" "the UI's extension data")
replace_once(ui "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:interface ,\n${tab}${tab}opts:options ;"
                "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:options ;" "the UI's optional features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

string(REGEX MATCH "<[^>]+:Program>" program "${manifest}")
if(NOT program)
    message(FATAL_ERROR "LV2 description: cannot find the presets' program property")
endif()
replace_once(manifest "@prefix xsd:" "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:" "the prefixes")
string(APPEND manifest "${program}\n${tab}a rdf:Property ;\n${tab}rdfs:label \"program\" ;\n${tab}rdfs:comment \"The index of the program that a preset selects.\" ;\n${tab}rdfs:range xsd:int .\n")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
