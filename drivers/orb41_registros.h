// The ORB41 meter's register map, as its readers and writers use it: map
// addresses in bytes, two per register, each sent plus the register base
// (see drivers/orb41_medidas.h). A read of N registers at A returns the
// registers at A, A + 2, ..., A + 2(N - 1).
#pragma once

// Phase values. Each phase has nine registers, the same values in the same
// order, L2's 18 above L1's and L3's 18 above L2's; the line voltage among
// each phase's nine is the one that ends at it (L3-L1 with L1).
inline constexpr int kRegTensionL1 = 2;       // phase voltage (u16, 0.01 V x PT)
inline constexpr int kRegTensionL31 = 4;      // line voltage L3-L1
inline constexpr int kRegCorrienteL1 = 6;     // u16, 0.001 A x CT
inline constexpr int kRegThdCorrienteL1 = 8;  // u16, 0.01 %
inline constexpr int kRegThdTensionL1 = 10;   // u16, 0.01 %
inline constexpr int kRegPotActivaL1 = 12;    // s16, 0.1 x PT x CT / 1000 kW
inline constexpr int kRegCosenoL1 = 14;       // low byte |pf| x 100, high byte the sign
inline constexpr int kRegPotReactivaL1 = 16;  // s16, kvar
inline constexpr int kRegPotAparenteL1 = 18;  // u16, kVA
inline constexpr int kRegTensionL2 = 20;
inline constexpr int kRegTensionL12 = 22;
inline constexpr int kRegCorrienteL2 = 24;
inline constexpr int kRegThdCorrienteL2 = 26;
inline constexpr int kRegThdTensionL2 = 28;
inline constexpr int kRegPotActivaL2 = 30;
inline constexpr int kRegCosenoL2 = 32;
inline constexpr int kRegPotReactivaL2 = 34;
inline constexpr int kRegPotAparenteL2 = 36;
inline constexpr int kRegTensionL3 = 38;
inline constexpr int kRegTensionL23 = 40;
inline constexpr int kRegCorrienteL3 = 42;
inline constexpr int kRegThdCorrienteL3 = 44;
inline constexpr int kRegThdTensionL3 = 46;
inline constexpr int kRegPotActivaL3 = 48;
inline constexpr int kRegCosenoL3 = 50;
inline constexpr int kRegPotReactivaL3 = 52;
inline constexpr int kRegPotAparenteL3 = 54;
inline constexpr int kRegCorrienteNeutro = 56;  // u16, 0.001 A x CT

// Totals.
inline constexpr int kRegFrecuencia = 60;         // u16, 0.01 Hz
inline constexpr int kRegCosenoTotal = 62;        // as the phases' power factors
inline constexpr int kRegPotAparenteTotal = 66;   // u16, kVA
inline constexpr int kRegPotActivaTotal = 180;    // s32, kW
inline constexpr int kRegPotReactivaTotal = 184;  // s32, kvar

// Blocks: maximum demand (16 registers: currents, then powers), maxima and
// minima (32: currents, powers, power factor, frequency) and the maxima and
// minima of the phase voltages (6).
inline constexpr int kRegMaximaDemanda = 68;
inline constexpr int kRegMaximosMinimos = 100;
inline constexpr int kRegMaximosMinimosTension = 164;

// Settings, outputs and commands.
inline constexpr int kRegFrecAjuste = 87;   // float, high word first
inline constexpr int kRegK = 202;           // current ratio
inline constexpr int kRegIntervalo = 204;   // demand interval (minutes), low byte
inline constexpr int kRegIdentidad = 206;   // unit address, low byte
inline constexpr int kRegVelocidad = 208;   // baud-rate code, low byte
inline constexpr int kRegTipoSalida = 210;  // ORB41_Tipo_Salida, low byte
inline constexpr int kRegAlarma1 = 212;     // variable (high byte), level (low byte)
inline constexpr int kRegAlarma2 = 214;
inline constexpr int kRegReles = 216;        // RL 0 (high byte), RL 1 (low byte)
inline constexpr int kRegOrden = 218;        // a command: kOrden...
inline constexpr int kRegMultAlarma1 = 220;  // alarm multiplier, low byte
inline constexpr int kRegMultAlarma2 = 222;
inline constexpr int kRegPassword = 224;
inline constexpr int kRegPtSecundario = 226;  // s16
inline constexpr int kRegCtSecundario = 228;  // s16
inline constexpr int kRegBacklight = 230;
inline constexpr int kRegPuertoTcp = 232;
inline constexpr int kRegEstadoGenerador = 234;
inline constexpr int kRegContraste = 236;
inline constexpr int kRegPtPrimario = 300;    // s32
inline constexpr int kRegCtPrimario = 304;    // s32
inline constexpr int kRegValorAlarma1 = 308;  // s32, the threshold x 100
inline constexpr int kRegValorAlarma2 = 312;
inline constexpr int kRegConstanteEnergia = 316;  // s32
inline constexpr int kRegContadores = 320;        // energy counters, 8 apart (see ORB41_Datos_Contadores)
inline constexpr int kRegNumeroSerie = 352;       // s32
inline constexpr int kRegTipoAparato = 356;       // four characters
inline constexpr int kRegIpGateway = 360;         // 32 bits, first octet highest
inline constexpr int kRegIpMascara = 364;
inline constexpr int kRegIpPropia = 368;
inline constexpr int kRegContadoresGen = 380;  // the generator's counters
inline constexpr int kRegCuentahoras = 412;    // import and export hours, 32 bits each

// Commands written to kRegOrden.
inline constexpr int kOrdenBorrarMaximaDemanda = 1;
inline constexpr int kOrdenBorrarMaximosMinimos = 2;

// The index of the register at `registro` in the answer to a read from
// `inicio`.
constexpr int ORB41_Indice(int registro, int inicio) { return (registro - inicio) / 2; }
