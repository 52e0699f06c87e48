# Runs after JUCE has written the LV2 bundle's description (cmake -P, BUNDLE=<folder>,
# CONTROL=<the Debian package's control file>) and mends what JUCE 7.0.5 gets wrong there:
# - an empty company e-mail becomes "foaf:mbox <>", which hosts read as the file's own URI;
# - the one program becomes a preset that only selects that program, which does nothing;
# - the sidechain's ports are not marked as a sidechain, so hosts take them for a second main
#   input and never route a key to them;
# - the largest block length is declared a supported option, though the plug-in cannot run
#   without it and refuses to instantiate: it is a required one, which hosts check before
#   loading;
# - the description is the product's name again, and the licence is missing. The description
#   hosts show in their browsers is the package's: the first paragraph of its long description.
# (JUCE's parameter declarations become control ports afterwards: px_presets --lv2.)

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "\t*foaf:mbox <> ;\n" "" dsp "${dsp}")

# The second input group is the sidechain: the group says whose sidechain it is, and each of its
# ports carries lv2:isSideChain (hosts read the port property; the group is for the rest).
string(REPLACE "plug:input_group_2\n\ta pg:InputGroup ;\n"
               "plug:input_group_2\n\ta pg:InputGroup ;\n\tpg:sideChainOf plug:input_group_1 ;\n" dsp "${dsp}")
string(REPLACE "\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
               "\t\tpg:group plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional , lv2:isSideChain ;\n"
       dsp "${dsp}")
string(REPLACE "\topts:supportedOption\n\t\tbufs:maxBlockLength ."
               "\topts:requiredOption\n\t\tbufs:maxBlockLength ." dsp "${dsp}")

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

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "\n<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"[^\"\n]*\" ;\n[^\n]*:Program> [^\n]*\n" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
