# cmake [-DKEY=PEM_FILE] -DOUTPUT=SOURCE -P embed_key.cmake
# Writes SOURCE defining quorsa::updater::embeddedPublicKeyPem() as the text of
# PEM_FILE, or as empty text when KEY is empty (a build that trusts no key).
set(pem "")
if(KEY)
    file(READ "${KEY}" pem)
    if(NOT pem MATCHES "^-----BEGIN PUBLIC KEY-----\n[A-Za-z0-9+/=\n]+-----END PUBLIC KEY-----\n?$")
        message(FATAL_ERROR "${KEY} is not a PEM public key")
    endif()
endif()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from the updater's release key; do not edit.\n"
    "#include \"updater/embedded_key.h\"\n\n"
    "std::string_view quorsa::updater::embeddedPublicKeyPem() {\n"
    "    return R\"pem(${pem})pem\";\n"
    "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
