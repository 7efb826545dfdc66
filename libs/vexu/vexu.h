// vexu: stateless numeric helpers with plain C linkage (rounding, byte
// saturation, angles and calendar, Gaussian kernels, median and statistics,
// clamping and range scaling).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXU_API __attribute__((visibility("default")))
#else
#define VEXU_API
#endif

// Pixel type codes with their target ranges:
// 0 unsigned 8-bit [0, 255], 1 signed 16-bit [-32768, 32767],
// 2 unsigned 16-bit [0, 65535], 3 signed 32-bit [-2^31, 2^31],
// 4 32-bit float [-FLT_MAX, FLT_MAX].
typedef signed char PixelType;
enum {
    PixelTypeUInt8 = 0,
    PixelTypeInt16 = 1,
    PixelTypeUInt16 = 2,
    PixelTypeInt32 = 3,
    PixelTypeFloat = 4
};

VEXU_API int _RoundToInt(double x);
VEXU_API unsigned char _UCharAdd(unsigned char a, unsigned char b);
VEXU_API void _AddWithSaturation(unsigned char* buf, int n, unsigned char v);
VEXU_API void _SubWithSaturation(unsigned char* buf, int n, unsigned char v);
VEXU_API unsigned int _GetCPUCaps(void);
VEXU_API void _DegToRA(double deg, int* h, int* m, double* s);
VEXU_API void _DegToRAStr(double deg, char* text);
VEXU_API void _DegToDec(double deg, int* d, int* m, double* s);
VEXU_API void _DegToDecStr(double deg, char* text);
VEXU_API double _HMSToDec(short h, short m, short s, short ms);
VEXU_API double _YMDHToJD(short year, short month, short day, double hours);
VEXU_API void _JDToYMDH(double jd, short* year, short* month, short* day, double* hours);
VEXU_API int _Gaussian1D(float radius, float** kernel);
VEXU_API float _Gaussian2D(float x, float y, float sigma);
VEXU_API float _RandomGauss(float sigma);
VEXU_API float _Median(float* a, int n);
VEXU_API void _Statistics(float* a, int n, double* mean, double* median, double* sd, float* min, float* max);
VEXU_API float _Threshold(float v, float lo, float hi);
VEXU_API int _ThresholdToInt(float v, float lo, float hi);
VEXU_API double _Scale(float outLo, float outHi, float v, float inLo, float inHi);
VEXU_API double _ScaleToType(PixelType type, float v, float inLo, float inHi);
VEXU_API int _ScaleToUChar(float v, float inLo, float inHi);
VEXU_API int _ScaleToShort(float v, float inLo, float inHi);
VEXU_API int _ScaleToUShort(float v, float inLo, float inHi);
VEXU_API int _ScaleToInt(float v, float inLo, float inHi);
VEXU_API void _Convert(float outLo, float outHi, float* buf, float inLo, float inHi, int n);
VEXU_API void _ConvertToInt(PixelType type, float* buf, float inLo, float inHi, int n);

// Text buffers handed to the *Str functions must hold this many bytes.
#define VEXU_TEXT_MAX 23

#ifdef __cplusplus
}
#endif
