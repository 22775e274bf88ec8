<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="2">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="6">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="7">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="11">
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message id="101">
        <source>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</source>
        <translation>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</translation>
    </message>
    <message id="102">
        <source>Yes for all</source>
        <translation>Yes for all</translation>
    </message>
    <message id="103">
        <source>No for all</source>
        <translation>No for all</translation>
    </message>
    <message id="10000">
        <source>Encrypt</source>
        <translation>Encrypt</translation>
    </message>
    <message id="10001">
        <source>Decrypt</source>
        <translation>Decrypt</translation>
    </message>
    <message id="10002">
        <source>Decrypt to...</source>
        <translation>Decrypt to...</translation>
    </message>
    <message id="10005">
        <source>Language:</source>
        <translation>Language:</translation>
    </message>
    <message id="10007">
        <source>Access denied</source>
        <translation>Access denied</translation>
    </message>
    <message id="10008">
        <source>Encrypted</source>
        <translation>Encrypted</translation>
    </message>
    <message id="10009" numerus="yes">
        <source>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted files.</source>
        <translation>
            <numerusform>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted file.</numerusform>
            <numerusform>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted files.</numerusform>
        </translation>
    </message>
    <message id="10010">
        <source>Would you like to encrypt your decrypted file %s?</source>
        <translation>Would you like to encrypt your decrypted file %s?</translation>
    </message>
    <message id="10011">
        <source>Would you like to delete temporary decrypted files and files that were decrypted to the computer?</source>
        <translation>Would you like to delete temporary decrypted files and files that were decrypted to the computer?</translation>
    </message>
    <message id="10012">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="10013">
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message id="10014">
        <source>The file will be copied into the %s folder and can be used for reading only. If you want to modify the file, you have to decrypt it first.</source>
        <translation>The file will be copied into the %s folder and can be used for reading only. If you want to modify the file, you have to decrypt it first.</translation>
    </message>
    <message id="10015">
        <source>Warning!</source>
        <translation>Warning!</translation>
    </message>
    <message id="10016">
        <source>Don't show this message again</source>
        <translation>Don't show this message again</translation>
    </message>
    <message id="10019">
        <source>Login procedure error: 0x%08X</source>
        <translation>Login procedure error: 0x%08X</translation>
    </message>
    <message id="10021">
        <source>Invalid password</source>
        <translation>Invalid password</translation>
    </message>
    <message id="10022">
        <source>Password cannot be empty</source>
        <translation>Password cannot be empty</translation>
    </message>
    <message id="10023">
        <source>logged-in as %s</source>
        <translation>logged-in as %s</translation>
    </message>
    <message id="10024">
        <source>Vaultion Mobile client can't be used on a computer with active Quillmere agent. Cryptographic protection of your data is performed automatically according to your current encryption settings.</source>
        <translation>Vaultion Mobile client can't be used on a computer with active Quillmere agent. Cryptographic protection of your data is performed automatically according to your current encryption settings.</translation>
    </message>
    <message id="10025">
        <source>File corrupted</source>
        <translation>File corrupted</translation>
    </message>
    <message id="10026">
        <source>Invalid password</source>
        <translation>Invalid password</translation>
    </message>
    <message id="10027">
        <source>Unsupported version</source>
        <translation>Unsupported version</translation>
    </message>
    <message id="10028">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="10029">
        <source>Encryption</source>
        <translation>Encryption</translation>
    </message>
    <message id="10031">
        <source>Delete only temporary decrypted files</source>
        <translation>Delete only temporary decrypted files</translation>
    </message>
    <message id="10032">
        <source>Delete all decrypted files</source>
        <translation>Delete all decrypted files</translation>
    </message>
    <message id="10033">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="10034">
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message id="10035">
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message id="10036">
        <source>Modified</source>
        <translation>Modified</translation>
    </message>
    <message id="10037">
        <source>Failed to start logging system: 0x%08X. You can continue using Vaultion Mobile, but the log file won't be written.</source>
        <translation>Failed to start logging system: 0x%08X. You can continue using Vaultion Mobile, but the log file won't be written.</translation>
    </message>
    <message id="10038">
        <source>You are about to encrypt data only with your mobile password. Main encryption types (common, group or individual) are currently not accessible to you.</source>
        <translation>You are about to encrypt data only with your mobile password. Main encryption types (common, group or individual) are currently not accessible to you.</translation>
    </message>
    <message id="10039">
        <source>Add main encryption type and continue</source>
        <translation>Add main encryption type and continue</translation>
    </message>
    <message id="10040">
        <source>This drive is disabled for copying unencrypted data.</source>
        <translation>This drive is disabled for copying unencrypted data.</translation>
    </message>
    <message id="10041">
        <source>Password title</source>
        <translation>Password title</translation>
    </message>
    <message id="10042">
        <source>Show password title</source>
        <translation>Show password title</translation>
    </message>
    <message id="10043">
        <source>Password must include upper and lower case characters</source>
        <translation>Password must include upper and lower case characters</translation>
    </message>
    <message id="10044">
        <source>Password must include numbers</source>
        <translation>Password must include numbers</translation>
    </message>
    <message id="10045">
        <source>Passwort must include special symbols as: !"§$%&amp;/()=?#&gt;&lt;,.-:;</source>
        <translation>Passwort must include special symbols as: !"§$%&amp;/()=?#&gt;&lt;,.-:;</translation>
    </message>
    <message id="10046">
        <source>Minimal password length: %d</source>
        <translation>Minimal password length: %d</translation>
    </message>
    <message id="10047">
        <source>The title of a password is the same as the password itself. For security purposes, it is recommended to use the title of a password other than the password itself.</source>
        <translation>The title of a password is the same as the password itself. For security purposes, it is recommended to use the title of a password other than the password itself.</translation>
    </message>
    <message id="10050" numerus="yes">
        <source>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n seconds.</source>
        <translation>
            <numerusform>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n second.</numerusform>
            <numerusform>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n seconds.</numerusform>
        </translation>
    </message>
    <message id="10051">
        <source>Do you want to continue?</source>
        <translation>Do you want to continue?</translation>
    </message>
    <message id="10060">
        <source>Show the manual</source>
        <translation>Show the manual</translation>
    </message>
    <message id="20001">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="20002">
        <source>The password contains characters that Vaultion Mobile cannot use. Only characters of the Western European character set (code page 1252) are allowed. Please choose another password.</source>
        <translation>The password contains characters that Vaultion Mobile cannot use. Only characters of the Western European character set (code page 1252) are allowed. Please choose another password.</translation>
    </message>
    <message id="20003">
        <source>Vaultion Mobile Standard Edition </source>
        <translation>Vaultion Mobile Standard Edition </translation>
    </message>
    <message id="20004">
        <source>Failed to open document.</source>
        <translation>Failed to open document.</translation>
    </message>
    <message id="20005">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="20006">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="20007">
        <source>Files done: %u</source>
        <translation>Files done: %u</translation>
    </message>
    <message id="20008">
        <source>These files could not be decrypted to the chosen folder; they are still encrypted where they are:
%s</source>
        <translation>These files could not be decrypted to the chosen folder; they are still encrypted where they are:
%s</translation>
    </message>
    <message id="20009">
        <source>These decrypted copies could not be deleted and are still on the disk:</source>
        <translation>These decrypted copies could not be deleted and are still on the disk:</translation>
    </message>
    <message id="20113">
        <source>These decrypted copies were not where the program made them, so they were not deleted; if they were moved, they may still be readable:</source>
        <translation>These decrypted copies were not where the program made them, so they were not deleted; if they were moved, they may still be readable:</translation>
    </message>
    <message id="20130">
        <source>These decrypted copies and copied folders were changed or replaced since the program made them, so they were not deleted:</source>
        <translation>These decrypted copies and copied folders were changed or replaced since the program made them, so they were not deleted:</translation>
    </message>
    <message id="20132">
        <source>another program still has a deleted copy in it open</source>
        <translation>another program still has a deleted copy in it open</translation>
    </message>
    <message id="20010">
        <source>A folder cannot be decrypted into itself or into one of its own folders:
%s</source>
        <translation>A folder cannot be decrypted into itself or into one of its own folders:
%s</translation>
    </message>
    <message id="20011">
        <source>These files could not be processed and are as they were:</source>
        <translation>These files could not be processed and are as they were:</translation>
    </message>
    <message id="20012">
        <source>the file is in use by another program</source>
        <translation>the file is in use by another program</translation>
    </message>
    <message id="20013">
        <source>the file no longer exists</source>
        <translation>the file no longer exists</translation>
    </message>
    <message id="20129">
        <source>the device is no longer there</source>
        <translation>the device is no longer there</translation>
    </message>
    <message id="20131">
        <source>the file has more than one name (a hard link)</source>
        <translation>the file has more than one name (a hard link)</translation>
    </message>
    <message id="20014">
        <source>access denied: you may not change the file, or your password does not open it</source>
        <translation>access denied: you may not change the file, or your password does not open it</translation>
    </message>
    <message id="20015">
        <source>the disk is full</source>
        <translation>the disk is full</translation>
    </message>
    <message id="20016">
        <source>your password does not open this file</source>
        <translation>your password does not open this file</translation>
    </message>
    <message id="20017">
        <source>error 0x%08X</source>
        <translation>error 0x%08X</translation>
    </message>
    <message id="20120">
        <source>the name cannot be used on this device</source>
        <translation>the name cannot be used on this device</translation>
    </message>
    <message id="20121">
        <source>the name is too long for this device</source>
        <translation>the name is too long for this device</translation>
    </message>
    <message id="20122">
        <source>the file is too large for this device</source>
        <translation>the file is too large for this device</translation>
    </message>
    <message id="20123">
        <source>These files were left half done; each is finished the next time it is shown or opened here, with the device present and room on it:</source>
        <translation>These files were left half done; each is finished the next time it is shown or opened here, with the device present and room on it:</translation>
    </message>
    <message id="20133">
        <source>These copies were left unfinished where they were being made and could not be removed:</source>
        <translation>These copies were left unfinished where they were being made and could not be removed:</translation>
    </message>
    <message id="20124">
        <source>an item of that name is already there: the device does not tell upper from lower case in names</source>
        <translation>an item of that name is already there: the device does not tell upper from lower case in names</translation>
    </message>
    <message id="20125">
        <source>the record of interrupted work beside it does not match this file</source>
        <translation>the record of interrupted work beside it does not match this file</translation>
    </message>
    <message id="20126">
        <source>it was left half done on a device with another sector size and can be finished only there</source>
        <translation>it was left half done on a device with another sector size and can be finished only there</translation>
    </message>
    <message id="20127">
        <source>it was left half done by another user, and only that user's keys can finish it</source>
        <translation>it was left half done by another user, and only that user's keys can finish it</translation>
    </message>
    <message id="20128">
        <source>another instance of this program is at work on it</source>
        <translation>another instance of this program is at work on it</translation>
    </message>
    <message id="20020">
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message id="20021">
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message id="20022">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="20023">
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message id="20030">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="20031">
        <source>Open with...</source>
        <translation>Open with...</translation>
    </message>
    <message id="20032">
        <source>Sort Ascending</source>
        <translation>Sort Ascending</translation>
    </message>
    <message id="20033">
        <source>Sort Descending</source>
        <translation>Sort Descending</translation>
    </message>
    <message id="20034">
        <source>Alignment</source>
        <translation>Alignment</translation>
    </message>
    <message id="20035">
        <source>Align Left</source>
        <translation>Align Left</translation>
    </message>
    <message id="20036">
        <source>Align Center</source>
        <translation>Align Center</translation>
    </message>
    <message id="20037">
        <source>Align Right</source>
        <translation>Align Right</translation>
    </message>
    <message id="20040">
        <source>Open with</source>
        <translation>Open with</translation>
    </message>
    <message id="20041">
        <source>Choose the program that opens %s:</source>
        <translation>Choose the program that opens %s:</translation>
    </message>
    <message id="20042">
        <source>No program on this computer is registered for files of this type.</source>
        <translation>No program on this computer is registered for files of this type.</translation>
    </message>
    <message id="20043">
        <source>No program could open "%s".</source>
        <translation>No program could open "%s".</translation>
    </message>
    <message id="20044">
        <source>Use "Open with..." to choose a program for it.</source>
        <translation>Use "Open with..." to choose a program for it.</translation>
    </message>
    <message id="20050">
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message id="20051">
        <source>Move to Trash</source>
        <translation>Move to Trash</translation>
    </message>
    <message id="20052">
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message id="20053">
        <source>Opens the file; an encrypted file opens as a decrypted copy</source>
        <translation>Opens the file; an encrypted file opens as a decrypted copy</translation>
    </message>
    <message id="20054">
        <source>Opens the file with a program you choose</source>
        <translation>Opens the file with a program you choose</translation>
    </message>
    <message id="20055">
        <source>Gives the item a new name</source>
        <translation>Gives the item a new name</translation>
    </message>
    <message id="20056">
        <source>Moves the items to the desktop's trash</source>
        <translation>Moves the items to the desktop's trash</translation>
    </message>
    <message id="20057">
        <source>Shows the name, type, size, dates, permissions and encryption of the item</source>
        <translation>Shows the name, type, size, dates, permissions and encryption of the item</translation>
    </message>
    <message id="20058">
        <source>Properties of %s</source>
        <translation>Properties of %s</translation>
    </message>
    <message id="20059">
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message id="20060">
        <source>Type:</source>
        <translation>Type:</translation>
    </message>
    <message id="20061">
        <source>Folder:</source>
        <translation>Folder:</translation>
    </message>
    <message id="20062">
        <source>Size:</source>
        <translation>Size:</translation>
    </message>
    <message id="20063">
        <source>Modified:</source>
        <translation>Modified:</translation>
    </message>
    <message id="20064">
        <source>Accessed:</source>
        <translation>Accessed:</translation>
    </message>
    <message id="20065">
        <source>Permissions:</source>
        <translation>Permissions:</translation>
    </message>
    <message id="20066">
        <source>Encryption:</source>
        <translation>Encryption:</translation>
    </message>
    <message id="20080">
        <source>Smart card PIN</source>
        <translation>Smart card PIN</translation>
    </message>
    <message id="20081">
        <source>The smart card "%s" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile password:</source>
        <translation>The smart card "%s" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile password:</translation>
    </message>
    <message id="20082">
        <source>A wrong PIN has been entered for this card. Too many wrong PINs lock the card.</source>
        <translation>A wrong PIN has been entered for this card. Too many wrong PINs lock the card.</translation>
    </message>
    <message id="20083">
        <source>This is the last try: one more wrong PIN locks the card.</source>
        <translation>This is the last try: one more wrong PIN locks the card.</translation>
    </message>
    <message id="20084">
        <source>The smart card "%s" asks for its PIN. Press OK, then enter the PIN on the keypad of the card reader.</source>
        <translation>The smart card "%s" asks for its PIN. Press OK, then enter the PIN on the keypad of the card reader.</translation>
    </message>
    <message id="20090">
        <source>Not encrypted</source>
        <translation>Not encrypted</translation>
    </message>
    <message id="20067">
        <source>An item named "%s" already exists here.</source>
        <translation>An item named "%s" already exists here.</translation>
    </message>
    <message id="20068">
        <source>"%s" cannot be used as a name.</source>
        <translation>"%s" cannot be used as a name.</translation>
    </message>
    <message id="20069">
        <source>Links are not renamed or moved by this program.</source>
        <translation>Links are not renamed or moved by this program.</translation>
    </message>
    <message id="20070">
        <source>An interrupted encryption of "%s" has not been finished yet; the file keeps its name and place until it is.</source>
        <translation>An interrupted encryption of "%s" has not been finished yet; the file keeps its name and place until it is.</translation>
    </message>
    <message id="20071">
        <source>"%s" could not be renamed: %s</source>
        <translation>"%s" could not be renamed: %s</translation>
    </message>
    <message id="20072">
        <source>"%s" could not be moved to the trash.</source>
        <translation>"%s" could not be moved to the trash.</translation>
    </message>
    <message id="20073">
        <source>The folder "%s" stays where it is: an interrupted encryption of "%s" inside it has not been finished yet.</source>
        <translation>The folder "%s" stays where it is: an interrupted encryption of "%s" inside it has not been finished yet.</translation>
    </message>
    <message id="20074">
        <source>The name "%s" still belongs to an interrupted encryption whose file is gone; choose another name.</source>
        <translation>The name "%s" still belongs to an interrupted encryption whose file is gone; choose another name.</translation>
    </message>
    <message id="20075">
        <source>"%s" could not be renamed: %s. It could not take its name back either and is now named "%s".</source>
        <translation>"%s" could not be renamed: %s. It could not take its name back either and is now named "%s".</translation>
    </message>
    <message id="20091">
        <source>%s KB</source>
        <translation>%s KB</translation>
    </message>
    <message id="20100">
        <source>"%s" stays where it is: its path holds a name that is not valid text (shown with "�"), and the trash could take another item that looks the same instead.</source>
        <translation>"%s" stays where it is: its path holds a name that is not valid text (shown with "�"), and the trash could take another item that looks the same instead.</translation>
    </message>
    <message id="20101">
        <source>"%s" is not moved to the trash: it is, or holds, a file decrypted during this session that is still unencrypted, and it would stay readable there. Encrypt it first.</source>
        <translation>"%s" is not moved to the trash: it is, or holds, a file decrypted during this session that is still unencrypted, and it would stay readable there. Encrypt it first.</translation>
    </message>
    <message id="20103">
        <source>The new name still holds "�", which stands for characters of the old name that are not valid text; type the name without it.</source>
        <translation>The new name still holds "�", which stands for characters of the old name that are not valid text; type the name without it.</translation>
    </message>
    <message id="20104">
        <source>"%s" cannot be used: "�" stands for characters of a name that are not valid text, so the folder meant is not certain. Open the folder from the file list, or give it a new name there.</source>
        <translation>"%s" cannot be used: "�" stands for characters of a name that are not valid text, so the folder meant is not certain. Open the folder from the file list, or give it a new name there.</translation>
    </message>
    <message id="20110">
        <source>The program's own files in "%s" (the program, its libraries and its data folder) were left as they are.</source>
        <translation>The program's own files in "%s" (the program, its libraries and its data folder) were left as they are.</translation>
    </message>
    <message id="20111">
        <source>The program's own files stay where they are and are not moved to the trash: %s</source>
        <translation>The program's own files stay where they are and are not moved to the trash: %s</translation>
    </message>
    <message id="20112">
        <source>"%s" stays where it is: no trash folder can be used for it, neither on its device nor in your home folder.</source>
        <translation>"%s" stays where it is: no trash folder can be used for it, neither on its device nor in your home folder.</translation>
    </message>
    <message id="21000">
        <source>About Quillmere Vaultion Mobile</source>
        <translation>About Quillmere Vaultion Mobile</translation>
    </message>
    <message id="21001">
        <source>Quillmere Vaultion Mobile </source>
        <translation>Quillmere Vaultion Mobile </translation>
    </message>
    <message id="21002">
        <source>Encryption for removable storage. Provided without warranty of any kind.</source>
        <translation>Encryption for removable storage. Provided without warranty of any kind.</translation>
    </message>
    <message id="21003">
        <source>Version %s</source>
        <translation>Version %s</translation>
    </message>
    <message id="21040">
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message id="21041">
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message id="21042">
        <source>Client dialog holder</source>
        <translation>Client dialog holder</translation>
    </message>
    <message id="21050">
        <source>Your password opens your personal key set. With any other password you are logged in as guest.</source>
        <translation>Your password opens your personal key set. With any other password you are logged in as guest.</translation>
    </message>
    <message id="21051">
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message id="21060">
        <source>Pick your user name to open your key set, or type any other password to log in as guest.</source>
        <translation>Pick your user name to open your key set, or type any other password to log in as guest.</translation>
    </message>
    <message id="21061">
        <source>User name:</source>
        <translation>User name:</translation>
    </message>
    <message id="21062">
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message id="21340">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="21341">
        <source>Encryption type</source>
        <translation>Encryption type</translation>
    </message>
    <message id="21342">
        <source>Common encryption</source>
        <translation>Common encryption</translation>
    </message>
    <message id="21343">
        <source>Group encryption</source>
        <translation>Group encryption</translation>
    </message>
    <message id="21344">
        <source>Individual encryption</source>
        <translation>Individual encryption</translation>
    </message>
    <message id="21380">
        <source>Vaultion Mobile user authentication</source>
        <translation>Vaultion Mobile user authentication</translation>
    </message>
    <message id="21381">
        <source>Please select your user name and enter your Vaultion Mobile password:</source>
        <translation>Please select your user name and enter your Vaultion Mobile password:</translation>
    </message>
    <message id="21382">
        <source>User name:</source>
        <translation>User name:</translation>
    </message>
    <message id="21383">
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message id="21384">
        <source>This dialog helps you to identify yourself as Vaultion Mobile user to be granted access to the corporate encryption keys.

You can skip the authorization by pressing Cancel, but in this case your data will be encrypted with mobile key only.</source>
        <translation>This dialog helps you to identify yourself as Vaultion Mobile user to be granted access to the corporate encryption keys.

You can skip the authorization by pressing Cancel, but in this case your data will be encrypted with mobile key only.</translation>
    </message>
    <message id="21390">
        <source>Quillmere - Vaultion Mobile</source>
        <translation>Quillmere - Vaultion Mobile</translation>
    </message>
    <message id="21391">
        <source>Please enter your password or create new one:</source>
        <translation>Please enter your password or create new one:</translation>
    </message>
    <message id="57344">
        <source>Vaultion Mobile</source>
        <translation>Vaultion Mobile</translation>
    </message>
    <message id="59137">
        <source>CAP</source>
        <translation>CAP</translation>
    </message>
    <message id="59138">
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message id="59139">
        <source>SCRL</source>
        <translation>SCRL</translation>
    </message>
</context>
</TS>
