# Runs after JUCE has written the LV2 bundle's description (cmake -P, BUNDLE=<folder>,
# CONTROL=<the Debian package's control file>) and mends what JUCE 7.0.5 gets wrong there:
# - an empty company e-mail becomes "foaf:mbox <>", which hosts read as the file's own URI;
# - the one program becomes a preset that only selects that program, which does nothing;
# - the sidechain's ports are not marked as a sidechain, so hosts take them for a second main
#   input and never route a key to them;
# - the plug-in is a bare lv2:Plugin, so hosts file it under "Plugin", and its doap:maintainer
#   and doap:release belong to a doap:Project it does not say it is;
# - options and bounded block lengths are required features, though the entry layer runs
#   without them (it chooses the lengths it runs);
# - the UI gives ui:noUserResize as extension data and opts:interface as a feature, the wrong
#   way round;
# - the description is the product's name again, and the licence is missing. The description
#   hosts show in their browsers is the package's: the first paragraph of its long description.
# (JUCE's parameter declarations become control ports afterwards: px_presets --lv2.)

# Replaces `old` with `new` in the variable `text`, warning when `old` is not there: the mend no
# longer applies to this framework's description, and what it mended may be back.
function(px_mend text old new what)
    string(FIND "${${text}}" "${old}" at)
    if(at EQUAL -1)
        message(WARNING "LV2 description mend \"${what}\" did not apply: the framework's description has changed")
    endif()
    string(REPLACE "${old}" "${new}" mended "${${text}}")
    set(${text} "${mended}" PARENT_SCOPE)
endfunction()

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "\t*foaf:mbox <> ;\n" "" dsp "${dsp}")
px_mend(dsp "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n" "plug-in class")
px_mend(dsp "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
        "\tlv2:requiredFeature\n\t\turid:map ;\n\tlv2:optionalFeature\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
        "optional block-length features")
# Not a framework fault: the inline display hosts draw in their mixer strips (Lv2InlineDisplay).
px_mend(dsp "\tlv2:extensionData\n\t\tstate:interface ;\n"
        "\tlv2:extensionData\n\t\tstate:interface ,\n\t\t<http://harrisonconsoles.com/lv2/inlinedisplay#interface> ;\n\tlv2:optionalFeature\n\t\t<http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw> ,\n\t\t<http://harrisonconsoles.com/lv2/inlinedisplay#in_gui> ;\n"
        "inline display")
# The extension has no description of its own installed, so the bundle says what its URIs are.
string(APPEND dsp "\n<http://harrisonconsoles.com/lv2/inlinedisplay#interface>\n\ta lv2:ExtensionData .\n"
                  "\n<http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw>\n\ta lv2:Feature .\n"
                  "\n<http://harrisonconsoles.com/lv2/inlinedisplay#in_gui>\n\ta lv2:Feature .\n")

# The second input group is the sidechain: the group says whose sidechain it is, and each of its
# ports carries lv2:isSideChain (hosts read the port property; the group is for the rest).
string(REPLACE "plug:input_group_2\n\ta pg:InputGroup ;\n"
               "plug:input_group_2\n\ta pg:InputGroup ;\n\tpg:sideChainOf plug:input_group_1 ;\n" dsp "${dsp}")
string(REPLACE "\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
               "\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional , lv2:isSideChain ;\n"
       dsp "${dsp}")

file(READ "${CONTROL}" control)
string(REGEX MATCH "\nDescription: [^\n]*\n(( [^.\n][^\n]*\n)+)" _ "${control}")
string(REGEX REPLACE "\n " " " description "${CMAKE_MATCH_1}")
string(STRIP "${description}" description)
string(REPLACE "\"" "\\\"" description "${description}")
if(description STREQUAL "")
    message(FATAL_ERROR "no long description in ${CONTROL}")
endif()
string(REGEX REPLACE "\tdoap:description \"[^\"\n]*\" ;\n"
       "\tdoap:description \"${description}\" ;\n\tdoap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
       dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
px_mend(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n" "\t\topts:interface ,\n" "UI extension data")
px_mend(ui "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;\n" "\t\tui:resize ,\n\t\tui:noUserResize ,\n\t\topts:options ;\n"
        "UI features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "\n<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"[^\"\n]*\" ;\n[^\n]*:Program> [^\n]*\n" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
