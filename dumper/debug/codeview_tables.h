// The name tables of the CodeView printers, as data: subsection kinds, type
// leaves, primitive type indices, pointer and calling-convention kinds,
// symbol record kinds, machines, languages and registers. Each table is
// sorted by value; name_of() looks a value up.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>

namespace binspy::cv {

struct CodeName {
    std::uint32_t value;
    const char* text;
};

// The text of value in a sorted table, or fallback.
inline const char* name_of(std::span<const CodeName> table, std::uint32_t value, const char* fallback) {
    auto it = std::lower_bound(table.begin(), table.end(), value,
                               [](const CodeName& n, std::uint32_t v) { return n.value < v; });
    return it != table.end() && it->value == value ? it->text : fallback;
}

inline constexpr CodeName kSubsectionNames[] = {
    {0x120, "sstModule"},     {0x121, "sstTypes"},       {0x122, "sstPublic"},
    {0x123, "sstPublicSym"},  {0x124, "sstSymbols"},     {0x125, "sstAlignSym"},
    {0x126, "sstSrcLnSeg"},   {0x127, "sstSrcModule"},   {0x128, "sstLibraries"},
    {0x129, "sstGlobalSym"},  {0x12A, "sstGlobalPub"},   {0x12B, "sstGlobalTypes"},
    {0x12C, "sstMPC"},        {0x12D, "sstSegMap"},      {0x12E, "sstSegName"},
    {0x12F, "sstPreComp"},    {0x130, "sstPreCompMap"},  {0x131, "sstOffsetMap16"},
    {0x132, "sstOffsetMap32"}, {0x133, "sstFileIndex"},  {0x134, "sstStaticSym"},
};

inline constexpr CodeName kChecksumKinds[] = {{0, "none"}, {1, "MD5"}, {2, "SHA1"}};

inline constexpr CodeName kLeafNames[] = {
    {0x0001, "LF_V1_MODIFIER"}, {0x0002, "LF_V1_POINTER"}, {0x0003, "LF_V1_ARRAY"},
    {0x0004, "LF_V1_CLASS"}, {0x0005, "LF_V1_STRUCTURE"}, {0x0006, "LF_V1_UNION"},
    {0x0007, "LF_V1_ENUM"}, {0x0008, "LF_V1_PROCEDURE"}, {0x0009, "LF_V1_MFUNCTION"},
    {0x000A, "LF_VTSHAPE"}, {0x000B, "LF_V1_COBOL0"}, {0x000C, "LF_COBOL1"},
    {0x000D, "LF_V1_BARRAY"}, {0x000E, "LF_LABEL"}, {0x000F, "LF_NULL"},
    {0x0010, "LF_NOTTRAN"}, {0x0011, "LF_V1_DIMARRAY"}, {0x0012, "LF_V1_VFTPATH"},
    {0x0013, "LF_PRECOMP"}, {0x0014, "LF_ENDPRECOMP"}, {0x0015, "LF_V1_OEM"},
    {0x0016, "LF_TYPESERVER"},
    {0x00F0, "LF_PAD0"}, {0x00F1, "LF_PAD1"}, {0x00F2, "LF_PAD2"}, {0x00F3, "LF_PAD3"},
    {0x00F4, "LF_PAD4"}, {0x00F5, "LF_PAD5"}, {0x00F6, "LF_PAD6"}, {0x00F7, "LF_PAD7"},
    {0x00F8, "LF_PAD8"}, {0x00F9, "LF_PAD9"}, {0x00FA, "LF_PAD10"}, {0x00FB, "LF_PAD11"},
    {0x00FC, "LF_PAD12"}, {0x00FD, "LF_PAD13"}, {0x00FE, "LF_PAD14"}, {0x00FF, "LF_PAD15"},
    {0x0200, "LF_V1_SKIP"}, {0x0201, "LF_V1_ARGLIST"}, {0x0202, "LF_V1_DEFARG"},
    {0x0204, "LF_V1_FIELDLIST"}, {0x0205, "LF_V1_DERIVED"}, {0x0206, "LF_V1_BITFIELD"},
    {0x0207, "LF_V1_METHODLIST"}, {0x0208, "LF_V1_DIMCONU"}, {0x0209, "LF_DIMCONLU"},
    {0x020A, "LF_V1_DIMVARU"}, {0x020B, "LF_V1_DIMVARLU"}, {0x020C, "LF_REFSYM"},
    {0x0400, "LF_V1_BCLASS"}, {0x0401, "LF_V1_VBCLASS"}, {0x0402, "LF_V1_IVBCLASS"},
    {0x0403, "LF_ENUMERATE"}, {0x0404, "LF_V1_FRIENDFCN"}, {0x0405, "LF_V1_INDEX"},
    {0x0406, "LF_V1_MEMBER"}, {0x0407, "LF_V1_STMEMBER"}, {0x0408, "LF_V1_METHOD"},
    {0x0409, "LF_V1_NESTTYPE"}, {0x040A, "LF_V1_VFUNCTAB"}, {0x040B, "LF_FRIENDCLS"},
    {0x040C, "LF_V1_ONEMETHOD"}, {0x040D, "LF_V1_VFUNCOFF"}, {0x040F, "LF_MEMBERMODIFY"},
    {0x1001, "LF_MODIFIER"}, {0x1002, "LF_POINTER"}, {0x1003, "LF_ARRAY"},
    {0x1004, "LF_CLASS"}, {0x1005, "LF_STRUCTURE"}, {0x1006, "LF_UNION"},
    {0x1007, "LF_ENUM"}, {0x1008, "LF_PROCEDURE"}, {0x1009, "LF_MFUNCTION"},
    {0x100A, "LF_COBOL0"}, {0x100B, "LF_BARRAY"}, {0x100C, "LF_DIMARRAY"},
    {0x100D, "LF_VFTPATH"}, {0x100F, "LF_OEM"},
    {0x1200, "LF_SKIP"}, {0x1201, "LF_ARGLIST"}, {0x1202, "LF_DEFARG"},
    {0x1203, "LF_FIELDLIST"}, {0x1204, "LF_DERIVED"}, {0x1205, "LF_BITFIELD"},
    {0x1206, "LF_METHODLIST"}, {0x1207, "LF_DIMCONU"}, {0x120A, "LF_DIMVARU"},
    {0x120B, "LF_DIMVARLU"},
    {0x1400, "LF_BCLASS"}, {0x1401, "LF_VBCLASS"}, {0x1402, "LF_IVBCLASS"},
    {0x1403, "LF_FRIENDFCN"}, {0x1404, "LF_INDEX"}, {0x1405, "LF_MEMBER"},
    {0x1406, "LF_STMEMBER"}, {0x1407, "LF_METHOD"}, {0x1408, "LF_NESTTYPE"},
    {0x1409, "LF_VFUNCTAB"}, {0x140B, "LF_ONEMETHOD"}, {0x140C, "LF_VFUNCOFF"},
    {0x140D, "LF_NESTTYPEEX"},
    {0x1502, "LF_V4_ENUMERATE"}, {0x1503, "LF_V4_ARRAY"}, {0x1504, "LF_V4_CLASS"},
    {0x1505, "LF_V4_STRUCTURE"}, {0x1506, "LF_V4_UNION"}, {0x1507, "LF_V4_ENUM"},
    {0x150D, "LF_V4_MEMBER"}, {0x1515, "LF_V4_TYPESERVER"},
    {0x8000, "LF_CHAR"}, {0x8001, "LF_SHORT"}, {0x8002, "LF_USHORT"}, {0x8003, "LF_LONG"},
    {0x8004, "LF_ULONG"}, {0x8005, "LF_REAL32"}, {0x8006, "LF_REAL64"}, {0x8007, "LF_REAL80"},
    {0x8008, "LF_REAL128"}, {0x8009, "LF_QUADWORD"}, {0x800A, "LF_UQUADWORD"},
    {0x800B, "LF_REAL48"}, {0x800C, "LF_COMPLEX32"}, {0x800D, "LF_COMPLEX64"},
    {0x800E, "LF_COMPLEX80"}, {0x800F, "LF_COMPLEX128"}, {0x8010, "LF_VARSTRING"},
};

// Primitive type indices (below 0x1000): plain, 32-bit and 64-bit pointers.
inline constexpr CodeName kPrimitiveTypeNames[] = {
    {0x00, "T_NOTYPE"}, {0x01, "T_ABS"}, {0x02, "T_SEGMENT"}, {0x03, "T_VOID"},
    {0x04, "T_CURRENCY"}, {0x10, "T_CHAR"}, {0x11, "T_SHORT"}, {0x12, "T_LONG"},
    {0x13, "T_QUAD"}, {0x20, "T_UCHAR"}, {0x21, "T_USHORT"}, {0x22, "T_ULONG"},
    {0x23, "T_UQUAD"}, {0x30, "T_BOOL08"}, {0x31, "T_BOOL16"}, {0x32, "T_BOOL32"},
    {0x33, "T_BOOL64"}, {0x40, "T_REAL32"}, {0x41, "T_REAL64"}, {0x42, "T_REAL80"},
    {0x43, "T_REAL128"}, {0x44, "T_REAL48"}, {0x60, "T_BIT"}, {0x70, "T_RCHAR"},
    {0x71, "T_WCHAR"}, {0x72, "T_INT2"}, {0x73, "T_UINT2"}, {0x74, "T_INT4"},
    {0x75, "T_UINT4"}, {0x76, "T_INT8"}, {0x77, "T_UINT8"},
    {0x403, "T_32PVOID"}, {0x410, "T_32PCHAR"}, {0x411, "T_32PSHORT"}, {0x412, "T_32PLONG"},
    {0x413, "T_32PQUAD"}, {0x420, "T_32PUCHAR"}, {0x421, "T_32PUSHORT"}, {0x422, "T_32PULONG"},
    {0x423, "T_32PUQUAD"}, {0x430, "T_32PBOOL08"}, {0x431, "T_32PBOOL16"},
    {0x432, "T_32PBOOL32"}, {0x433, "T_32PBOOL64"}, {0x440, "T_32PREAL32"},
    {0x441, "T_32PREAL64"}, {0x442, "T_32PREAL80"}, {0x443, "T_32PREAL128"},
    {0x444, "T_32PREAL48"}, {0x470, "T_32PRCHAR"}, {0x471, "T_32PWCHAR"},
    {0x472, "T_32PINT2"}, {0x473, "T_32PUINT2"}, {0x474, "T_32PINT4"}, {0x475, "T_32PUINT4"},
    {0x476, "T_32PINT8"}, {0x477, "T_32PUINT8"},
    {0x603, "T_64PVOID"}, {0x610, "T_64PCHAR"}, {0x611, "T_64PSHORT"}, {0x612, "T_64PLONG"},
    {0x613, "T_64PQUAD"}, {0x620, "T_64PUCHAR"}, {0x621, "T_64PUSHORT"}, {0x622, "T_64PULONG"},
    {0x623, "T_64PUQUAD"}, {0x630, "T_64PBOOL08"}, {0x631, "T_64PBOOL16"},
    {0x632, "T_64PBOOL32"}, {0x633, "T_64PBOOL64"}, {0x640, "T_64PREAL32"},
    {0x641, "T_64PREAL64"}, {0x642, "T_64PREAL80"}, {0x643, "T_64PREAL128"},
    {0x644, "T_64PREAL48"}, {0x670, "T_64PRCHAR"}, {0x671, "T_64PWCHAR"},
    {0x674, "T_64PINT4"}, {0x675, "T_64PUINT4"}, {0x676, "T_64PINT8"}, {0x677, "T_64PUINT8"},
};

inline constexpr CodeName kPointerTypes[] = {
    {0, "near"}, {1, "far"}, {2, "huge"}, {3, "(obsolete)"}, {4, "based on value"},
    {5, "(obsolete)"}, {6, "(obsolete)"}, {7, "(obsolete)"}, {8, "based on type"},
    {9, "(obsolete)"}, {10, "near 32-bit"}, {11, "far 32-bit"}, {12, "64-bit"},
};
inline constexpr CodeName kPointerModes[] = {
    {0, "pointer"}, {1, "reference"}, {2, "pointer to data member"}, {3, "pointer to method"},
};
inline constexpr CodeName kCallingConventions[] = {
    {0, "near \"C\""}, {1, "far \"C\""}, {2, "near pascal"}, {3, "far pascal"},
    {4, "near fastcall"}, {5, "far fastcall"}, {6, "reserved"}, {7, "near stdcall"},
    {8, "far stdcall"}, {9, "near syscall"}, {10, "far syscall"}, {11, "this call"},
    {12, "MIPS call"}, {13, "generic"}, {22, "CLR"},
};

inline constexpr CodeName kSymbolNames[] = {
    {0x0001, "S_COMPILE"}, {0x0002, "S_REGISTER"}, {0x0003, "S_CONSTANT"}, {0x0004, "S_UDT"},
    {0x0005, "S_SSEARCH"}, {0x0006, "S_END"}, {0x0007, "S_SKIP"}, {0x0009, "S_OBJNAME"},
    {0x000A, "S_ENDARG"}, {0x000C, "S_MANYREG"}, {0x000D, "S_RETURN"}, {0x000E, "S_ENTRYTHIS"},
    {0x0200, "S_BPREL32"}, {0x0201, "S_LDATA32"}, {0x0202, "S_GDATA32"}, {0x0203, "S_PUB32"},
    {0x0204, "S_LPROC32"}, {0x0205, "S_GPROC32"}, {0x0206, "S_THUNK32"}, {0x0207, "S_BLOCK32"},
    {0x0208, "S_WITH32"}, {0x0209, "S_LABEL32"}, {0x020A, "S_CEXMODEL32"},
    {0x020B, "S_VFTPATH32"}, {0x020C, "S_REGREL32"}, {0x020D, "S_LTHREAD32"},
    {0x020E, "S_GTHREAD32"},
    {0x0400, "S_PROCREF"}, {0x0401, "S_DATAREF"}, {0x0402, "S_ALIGN"},
    {0x1001, "S_REGISTER_16t"}, {0x1002, "S_CONSTANT_16t"}, {0x1003, "S_UDT_16t"},
    {0x1005, "S_MANYREG_16t"}, {0x1006, "S_BPREL32_16t"}, {0x1007, "S_LDATA32_16t"},
    {0x1008, "S_GDATA32_16t"}, {0x1009, "S_PUB32_16t"}, {0x100A, "S_LPROC32_16t"},
    {0x100B, "S_GPROC32_16t"}, {0x100C, "S_VFTPATH32_16t"}, {0x100D, "S_REGREL32_16t"},
    {0x100E, "S_LTHREAD32_16t"}, {0x100F, "S_GTHREAD32_16t"}, {0x1012, "S_PROC_16t"},
    {0x1013, "S_COMPILE_16t"},
    {0x1101, "S_OBJNAME_SZ"}, {0x1102, "S_THUNK_SZ"}, {0x1103, "S_BLOCK_SZ"},
    {0x1105, "S_LABEL_SZ"}, {0x1107, "S_CONSTANT_SZ"}, {0x1108, "S_UDT_SZ"},
    {0x110B, "S_BPREL_SZ"}, {0x110C, "S_LDATA_SZ"}, {0x110D, "S_GDATA_SZ"},
    {0x110E, "S_PUB_SZ"}, {0x110F, "S_LPROC_SZ"}, {0x1110, "S_GPROC_SZ"},
    {0x1111, "S_REGREL_SZ"}, {0x1116, "S_COMPILE_SZ"}, {0x1125, "S_GPROCREF_SZ"},
    {0x1127, "S_LPROCREF_SZ"}, {0x112C, "S_UNKNOWN5_SZ"}, {0x1136, "S_UNKNOWN1_SZ"},
    {0x1137, "S_UNKNOWN6_SZ"}, {0x1138, "S_UNKNOWN2_SZ"}, {0x1139, "S_UNKNOWN3_SZ"},
    {0x113A, "S_UNKNOWN4_SZ"},
};

inline constexpr CodeName kMachineNames[] = {
    {3, "Intel 80386"}, {4, "Intel 80486"}, {5, "Intel Pentium"}, {6, "Intel Pentium II"},
    {7, "Intel Pentium III"}, {0x10, "MIPS"}, {0x11, "MIPS16"}, {0x12, "MIPS32"},
    {0x13, "MIPS64"}, {0x14, "MIPS I"}, {0x15, "MIPS II"}, {0x16, "MIPS III"},
    {0x17, "MIPS IV"}, {0x18, "MIPS V"}, {0x60, "ARM3"}, {0x61, "ARM4"}, {0x62, "ARM4T"},
    {0x63, "ARM5"}, {0x64, "ARM5T"}, {0x65, "ARM6"}, {0x66, "ARM XMAC"}, {0x67, "ARM WMMX"},
    {0x80, "IA64 1"}, {0x81, "IA64 2"}, {0x90, "CEE"}, {0xD0, "AMD64"},
};

inline constexpr CodeName kLanguageNames[] = {
    {0, "C"}, {1, "C++"}, {2, "Fortran"}, {3, "MASM"}, {4, "Pascal"}, {5, "BASIC"},
    {6, "Cobol"}, {7, "Linker-generated"}, {8, "CVTRES"}, {9, "CVTPGD (POGO)"}, {10, "C#"},
    {11, "Visual Basic"}, {12, "Common Language Runtime (CLR) assembly"}, {15, "MSIL"},
};

inline constexpr CodeName kX86Registers[] = {
    {0, "none"}, {1, "AL"}, {2, "CL"}, {3, "DL"}, {4, "BL"}, {5, "AH"}, {6, "CH"}, {7, "DH"},
    {8, "BH"}, {9, "AX"}, {10, "CX"}, {11, "DX"}, {12, "BX"}, {13, "SP"}, {14, "BP"},
    {15, "SI"}, {16, "DI"}, {17, "EAX"}, {18, "ECX"}, {19, "EDX"}, {20, "EBX"}, {21, "ESP"},
    {22, "EBP"}, {23, "ESI"}, {24, "EDI"}, {25, "ES"}, {26, "CS"}, {27, "SS"}, {28, "DS"},
    {29, "FS"}, {30, "GS"}, {31, "IP"}, {32, "FLAGS"}, {33, "EIP"}, {34, "EFLAGS"},
    {80, "CR0"}, {81, "CR1"}, {82, "CR2"}, {83, "CR3"},
    {90, "DR0"}, {91, "DR1"}, {92, "DR2"}, {93, "DR3"}, {94, "DR4"}, {95, "DR5"}, {96, "DR6"},
    {97, "DR7"},
    {128, "ST0"}, {129, "ST1"}, {130, "ST2"}, {131, "ST3"}, {132, "ST4"}, {133, "ST5"},
    {134, "ST6"}, {135, "ST7"}, {136, "CONTROL"}, {137, "STATUS"}, {138, "TAG"},
    {139, "FPIP"}, {140, "FPCS"}, {141, "FPDO"}, {142, "FPDS"}, {143, "ISEM"},
    {144, "FPEIP"}, {145, "FPEDO"},
    {146, "MM0"}, {147, "MM1"}, {148, "MM2"}, {149, "MM3"}, {150, "MM4"}, {151, "MM5"},
    {152, "MM6"}, {153, "MM7"},
    {154, "XMM0"}, {155, "XMM1"}, {156, "XMM2"}, {157, "XMM3"}, {158, "XMM4"}, {159, "XMM5"},
    {160, "XMM6"}, {161, "XMM7"},
    {212, "EDX:EAX"}, {254, "EBX:ECX"}, {255, "EDI:ESI"},
};
inline constexpr CodeName kArmRegisters[] = {
    {0, "none"}, {10, "R0"}, {11, "R1"}, {12, "R2"}, {13, "R3"}, {14, "R4"}, {15, "R5"},
    {16, "R6"}, {17, "R7"}, {18, "R8"}, {19, "R9"}, {20, "R10"}, {21, "R11"}, {22, "R12"},
    {23, "SP"}, {24, "LR"}, {25, "PC"}, {26, "CPSR"}, {250, "R1:R0"}, {251, "R3:R2"},
    {252, "R5:R4"}, {253, "R7:R6"}, {254, "R9:R8"}, {255, "R2:R1"},
};
inline constexpr CodeName kAmd64Registers[] = {{0, "none"}};

// Bit flags printed one line each (value, line).
struct FlagLine {
    std::uint32_t bit;
    const char* line;
};

inline constexpr FlagLine kClassProperties[] = {
    {0x1, "\t\t structure is packed\n"}, {0x2, "\t\t constructor/destructor present\n"},
    {0x4, "\t\t overloaded operators present\n"}, {0x8, "\t\t nested class\n"},
    {0x10, "\t\t contains nested types\n"}, {0x20, "\t\t overloaded assignment\n"},
    {0x40, "\t\t casting methods\n"}, {0x80, "\t\t forward reference (incomplete defn)\n"},
    {0x100, "\t\t scoped definition\n"},
};
inline constexpr FlagLine kUnionProperties[] = {
    {0x1, "\t\t union is packed\n"}, {0x80, "\t\t forward reference (incomplete defn)\n"},
    {0x100, "\t\t scoped definition\n"},
};
inline constexpr FlagLine kPointerAttributes[] = {
    {0x100, "\t\t flat 16:32 pointer\n"}, {0x200, "\t\t volatile\n"}, {0x400, "\t\t const\n"},
    {0x800, "\t\t unaligned\n"}, {0x1000, "\t\t restricted\n"},
};
inline constexpr FlagLine kProcedureFlags[] = {
    {0x1, "\t\t FPO (frame pointer omission)\n"}, {0x2, "\t\t interrupt function\n"},
    {0x4, "\t\t far return\n"}, {0x8, "\t\t never returns\n"},
};
inline constexpr FlagLine kFeatureFlags[] = {
    {0x1, "\t\t _alloca() used\n"}, {0x2, "\t\t setjmp() used\n"},
    {0x8, "\t\t inline assembly used\n"}, {0x10, "\t\t C++ exception handling used\n"},
    {0x40, "\t\t C exception handling used\n"}, {0x80, "\t\t \"naked\" attribute used\n"},
    {0x100, "\t\t buffer security check used\n"}, {0x400, "\t\t unknown used\n"},
};
inline constexpr FlagLine kSegmentFlags[] = {
    {0x1, "\t segment is readable\n"}, {0x2, "\t segment is writable\n"},
    {0x4, "\t segment is executable\n"}, {0x8, "\t segment is 32-bit\n"},
    {0x100, "\t frame is selector\n"}, {0x200, "\t frame is absolute\n"}, {0x1000, "\t group\n"},
};

}  // namespace binspy::cv
