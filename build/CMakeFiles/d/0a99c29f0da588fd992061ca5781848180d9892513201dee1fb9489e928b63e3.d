src/tk47_protocol_autogen/timestamp: \
  /work/main/src/CMakeLists.txt \
  /work/main/src/protocol/ByteFrame.h \
  /work/main/src/protocol/FrameCodec.cpp \
  /work/main/src/protocol/FrameCodec.h \
  /work/main/src/protocol/NumberText.cpp \
  /work/main/src/protocol/NumberText.h \
  /work/main/src/protocol/ReplyFields.cpp \
  /work/main/src/protocol/ReplyFields.h \
  /usr/bin/cmake
